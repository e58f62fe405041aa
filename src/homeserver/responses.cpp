/*
 * Decodes the homeserver's JSON answers into plain structs. Each decoder parses the body, checks
 * the kind of its top value and then reads the members through shared helpers, which treat null
 * like an absent member and report a wrong kind with its record and key. Error bodies are read
 * leniently, since they only add detail to a request that has already failed.
 */
#include "homeserver/responses.hpp"

#include "json/reader.hpp"

namespace vertretungsbot::homeserver {
namespace {

// Member `key` of `object`, or nullptr when it is missing or null. Fails when
// it is of another kind than `kind`, the JSON form of `type`.
Result<const json::Value*> FindOptional(const json::Value& object, std::string_view record,
                                        std::string_view key, json::Kind kind,
                                        std::string_view type) {
  const json::Value* member = json::FindMember(object, key);
  if (member == nullptr || member->kind == json::Kind::kNull) {
    // A null pointer is a successful result here, so callers have to test for it before reading
    // the member.
    return nullptr;
  }
  if (member->kind != kind) {
    // The last argument names the place of the mismatch, such as "LoginResult.device_id".
    return Fail(
        json::MismatchText(member->kind, type, std::string(record) + "." + std::string(key)));
  }
  return member;
}

// Reads member `key` of `object` into `out`; missing or null leaves `out` as it is.
Result<void> ReadString(const json::Value& object, std::string_view record, std::string_view key,
                        std::string& out) {
  const json::Value* member = nullptr;
  VB_TRY_ASSIGN(member, FindOptional(object, record, key, json::Kind::kString, "string"));
  if (member != nullptr) {
    out = member->text;
  }
  return {};
}

Result<void> ReadServerInformation(const json::Value& wellKnown, std::string_view key,
                                   ServerInformation& out) {
  const json::Value* member = nullptr;
  VB_TRY_ASSIGN(
      member, FindOptional(wellKnown, "WellKnown", key, json::Kind::kObject, "ServerInformation"));
  if (member != nullptr) {
    // A mismatch in here is reported as "ServerInformation.base_url", without saying which of the
    // two servers it belongs to.
    VB_TRY(ReadString(*member, "ServerInformation", "base_url", out.base_url));
  }
  return {};
}

Result<void> ReadWellKnown(const json::Value& login, std::optional<WellKnown>& out) {
  const json::Value* member = nullptr;
  VB_TRY_ASSIGN(member,
                FindOptional(login, "LoginResult", "well_known", json::Kind::kObject, "WellKnown"));
  if (member == nullptr) {
    return {};
  }
  // Filled as a local and moved out at the end, so a failure halfway leaves `out` untouched.
  WellKnown wellKnown;
  VB_TRY(ReadServerInformation(*member, "m.homeserver", wellKnown.homeserver));
  VB_TRY(ReadServerInformation(*member, "m.identity_server", wellKnown.identity_server));
  out = std::move(wellKnown);
  return {};
}

// The body as a JSON value that is an object or null.
Result<json::Value> ParseObjectOrNull(std::string_view body, std::string_view record) {
  json::Value value;
  VB_TRY_ASSIGN(value, json::Parse(body));
  // Null passes this check because the callers differ: a login refuses it, while a send answer
  // takes it as empty.
  if (value.kind != json::Kind::kObject && value.kind != json::Kind::kNull) {
    return Fail(json::MismatchText(value.kind, record));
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
  // The members are read in this order, with "well_known" last, so when several have a wrong type
  // the first one decides the error text. Each key is paired with a pointer to the field it fills.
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
  // A null body skips the read and yields a response with an empty event_id.
  if (value.kind == json::Kind::kObject) {
    VB_TRY(ReadString(value, "SendResponse", "event_id", response.event_id));
  }
  return response;
}

// Returns nullopt where the other decoders fail, so an error page in HTML, for example, leaves the
// caller with the HTTP status as its message.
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
  // "error" is optional: when it is absent or no string, the message stays empty and the errcode
  // still counts.
  if (const json::Value* error = json::FindMember(*value, "error");
      error != nullptr && error->kind == json::Kind::kString) {
    matrixError.error = error->text;
  }
  return matrixError;
}

}  // namespace vertretungsbot::homeserver
