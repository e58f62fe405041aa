#include "homeserver/responses.hpp"

#include "json/reader.hpp"

namespace vertretungsbot::homeserver {
namespace {

// Reads member `key` of `object` into `out`; missing or null leaves `out` as it is.
Result<void> ReadString(const json::Value& object, std::string_view record, std::string_view key,
                        std::string& out) {
  const json::Value* member = json::FindMember(object, key);
  if (member == nullptr || member->kind == json::Kind::kNull) {
    return {};
  }
  if (member->kind != json::Kind::kString) {
    return Fail(
        json::MismatchText(member->kind, "string", std::string(record) + "." + std::string(key)));
  }
  out = member->text;
  return {};
}

Result<void> ReadServerInformation(const json::Value& wellKnown, std::string_view key,
                                   ServerInformation& out) {
  const json::Value* member = json::FindMember(wellKnown, key);
  if (member == nullptr || member->kind == json::Kind::kNull) {
    return {};
  }
  if (member->kind != json::Kind::kObject) {
    return Fail(
        json::MismatchText(member->kind, "ServerInformation", "WellKnown." + std::string(key)));
  }
  return ReadString(*member, "ServerInformation", "base_url", out.base_url);
}

Result<void> ReadWellKnown(const json::Value& login, std::optional<WellKnown>& out) {
  const json::Value* member = json::FindMember(login, "well_known");
  if (member == nullptr || member->kind == json::Kind::kNull) {
    return {};
  }
  if (member->kind != json::Kind::kObject) {
    return Fail(json::MismatchText(member->kind, "WellKnown", "LoginResult.well_known"));
  }
  WellKnown wellKnown;
  if (auto read = ReadServerInformation(*member, "m.homeserver", wellKnown.homeserver); !read) {
    return read;
  }
  if (auto read = ReadServerInformation(*member, "m.identity_server", wellKnown.identity_server);
      !read) {
    return read;
  }
  out = std::move(wellKnown);
  return {};
}

// The body as a JSON value that is an object or null.
Result<json::Value> ParseObjectOrNull(std::string_view body, std::string_view record) {
  Result<json::Value> value = json::Parse(body);
  if (!value) {
    return value;
  }
  if (value->kind != json::Kind::kObject && value->kind != json::Kind::kNull) {
    return Fail(json::MismatchText(value->kind, record));
  }
  return value;
}

}  // namespace

Result<LoginResult> DecodeLoginResult(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObjectOrNull(body, "LoginResult"));
  if (value.kind == json::Kind::kNull) {
    return Fail("login response is null");
  }
  LoginResult result;
  for (auto [key, field] :
       {std::pair{"access_token", &result.access_token}, std::pair{"device_id", &result.device_id},
        std::pair{"user_id", &result.user_id}}) {
    VB_TRY(ReadString(value, "LoginResult", key, *field));
  }
  VB_TRY(ReadWellKnown(value, result.well_known));
  return result;
}

Result<SendResponse> DecodeSendResponse(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObjectOrNull(body, "SendResponse"));
  SendResponse response;
  if (value.kind == json::Kind::kObject) {
    VB_TRY(ReadString(value, "SendResponse", "event_id", response.event_id));
  }
  return response;
}

std::optional<MatrixError> DecodeMatrixError(std::string_view body) {
  Result<json::Value> value = json::Parse(body);
  if (!value || value->kind != json::Kind::kObject) {
    return std::nullopt;
  }
  const json::Value* errcode = json::FindMember(*value, "errcode");
  if (errcode == nullptr || errcode->kind != json::Kind::kString || errcode->text.empty()) {
    return std::nullopt;
  }
  MatrixError matrixError{errcode->text, {}};
  if (const json::Value* error = json::FindMember(*value, "error");
      error != nullptr && error->kind == json::Kind::kString) {
    matrixError.error = error->text;
  }
  return matrixError;
}

}  // namespace vertretungsbot::homeserver
