// The homeserver's answers to the login and the send, and the Matrix error
// of an error answer. Against what the JSON reader makes of the same body: a
// decoded answer is an object (the send's also null) whose listed members
// come out as their strings, "" where missing or null; a refused one names
// the reader's error, the null login, or a member of another type; a Matrix
// error is there exactly for an object with a non-empty string "errcode".
// Every decoded text is valid UTF-8, and a string sent in a member comes
// back as it was, each invalid byte as U+FFFD. The wait a rate-limited answer
// asks for, from its body or a Retry-After header, is never negative and
// never beyond the cap of its digits, so no wait's arithmetic can overflow.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "listed_member.hpp"
#include "matrix/request_failure.hpp"
#include "matrix/responses.hpp"

namespace matrix = vertretungsbot::matrix;
namespace json = vertretungsbot::json;
namespace utf8 = vertretungsbot::utf8;
using json::Kind;
using vertretungsbot::fuzz::Listed;

namespace {

// What a string member decodes to; records in `mismatches` the refusal of a
// member of another kind.
std::string ExpectString(const json::Value& object, std::string_view record, std::string_view key,
                         std::vector<std::string>& mismatches) {
  const json::Value* member = Listed(object, key);
  if (member == nullptr) {
    return {};
  }
  if (member->kind != Kind::kString) {
    mismatches.push_back(
        json::MismatchText(member->kind, "string", std::string(record) + "." + std::string(key)));
    return {};
  }
  return member->text;
}

// A listed object member, or nullptr; a member of another kind is a mismatch.
const json::Value* ExpectObject(const json::Value& object, std::string_view record,
                                std::string_view key, std::string_view type,
                                std::vector<std::string>& mismatches) {
  const json::Value* member = Listed(object, key);
  if (member != nullptr && member->kind != Kind::kObject) {
    mismatches.push_back(
        json::MismatchText(member->kind, type, std::string(record) + "." + std::string(key)));
    return nullptr;
  }
  return member;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& candidate : texts) {
    if (candidate == text) {
      return true;
    }
  }
  return false;
}

void CheckLogin(std::string_view body, const vertretungsbot::Result<json::Value>& parsed) {
  const auto login = matrix::DecodeLoginResult(body);
  if (!parsed) {
    FUZZ_CHECK(!login && login.error().Text() == parsed.error().Text());
    return;
  }
  if (parsed->kind != Kind::kObject) {
    FUZZ_CHECK(!login);
    FUZZ_CHECK(login.error().Text() == (parsed->kind == Kind::kNull
                                            ? "login response is null"
                                            : json::MismatchText(parsed->kind, "LoginResult")));
    return;
  }
  std::vector<std::string> mismatches;
  const std::string accessToken = ExpectString(*parsed, "LoginResult", "access_token", mismatches);
  const std::string deviceId = ExpectString(*parsed, "LoginResult", "device_id", mismatches);
  const std::string userId = ExpectString(*parsed, "LoginResult", "user_id", mismatches);
  const json::Value* wellKnown =
      ExpectObject(*parsed, "LoginResult", "well_known", "WellKnown", mismatches);
  std::string homeserverUrl;
  std::string identityServerUrl;
  if (wellKnown != nullptr) {
    for (auto [key, url] : {std::pair{"m.homeserver", &homeserverUrl},
                            std::pair{"m.identity_server", &identityServerUrl}}) {
      if (const json::Value* server =
              ExpectObject(*wellKnown, "WellKnown", key, "ServerInformation", mismatches)) {
        *url = ExpectString(*server, "ServerInformation", "base_url", mismatches);
      }
    }
  }
  if (!mismatches.empty()) {
    FUZZ_CHECK(!login);
    FUZZ_CHECK(Contains(mismatches, login.error().Text()));
    return;
  }
  FUZZ_CHECK(login.has_value());
  FUZZ_CHECK(login->access_token == accessToken);
  FUZZ_CHECK(login->device_id == deviceId);
  FUZZ_CHECK(login->user_id == userId);
  FUZZ_CHECK(login->well_known.has_value() == (wellKnown != nullptr));
  if (login->well_known) {
    FUZZ_CHECK(login->well_known->homeserver.base_url == homeserverUrl);
    FUZZ_CHECK(login->well_known->identity_server.base_url == identityServerUrl);
    FUZZ_CHECK(utf8::IsValid(homeserverUrl) && utf8::IsValid(identityServerUrl));
  }
  FUZZ_CHECK(utf8::IsValid(accessToken) && utf8::IsValid(deviceId) && utf8::IsValid(userId));
}

void CheckSend(std::string_view body, const vertretungsbot::Result<json::Value>& parsed) {
  const auto sent = matrix::DecodeSendResponse(body);
  if (!parsed) {
    FUZZ_CHECK(!sent && sent.error().Text() == parsed.error().Text());
    return;
  }
  if (parsed->kind == Kind::kNull) {
    FUZZ_CHECK(sent && sent->event_id.empty());
    return;
  }
  if (parsed->kind != Kind::kObject) {
    FUZZ_CHECK(!sent && sent.error().Text() == json::MismatchText(parsed->kind, "SendResponse"));
    return;
  }
  std::vector<std::string> mismatches;
  const std::string eventId = ExpectString(*parsed, "SendResponse", "event_id", mismatches);
  if (!mismatches.empty()) {
    FUZZ_CHECK(!sent && sent.error().Text() == mismatches.front());
    return;
  }
  FUZZ_CHECK(sent && sent->event_id == eventId && utf8::IsValid(eventId));
}

void CheckMatrixError(std::string_view body, const vertretungsbot::Result<json::Value>& parsed) {
  const std::optional<matrix::MatrixError> matrixError = matrix::DecodeMatrixError(body);
  const json::Value* errcode =
      parsed && parsed->kind == Kind::kObject ? json::FindMember(*parsed, "errcode") : nullptr;
  const bool usable =
      errcode != nullptr && errcode->kind == Kind::kString && !errcode->text.empty();
  FUZZ_CHECK(matrixError.has_value() == usable);
  if (!matrixError) {
    return;
  }
  const json::Value* error = json::FindMember(*parsed, "error");
  FUZZ_CHECK(matrixError->errcode == errcode->text);
  FUZZ_CHECK(matrixError->error ==
             (error != nullptr && error->kind == Kind::kString ? error->text : ""));
  FUZZ_CHECK(utf8::IsValid(matrixError->errcode) && utf8::IsValid(matrixError->error));

  // The failure of an error answer shows both texts as they came.
  matrix::RequestFailure failure;
  failure.method = "POST";
  failure.path = "/_matrix/client/r0/login";
  failure.statusCode = 403;
  failure.statusText = "403 Forbidden";
  failure.matrixError = matrixError;
  FUZZ_CHECK(failure.Text() == "failed to POST /_matrix/client/r0/login: " + matrixError->errcode +
                                   " (HTTP 403): " + matrixError->error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as the answer's body.
  const auto parsed = json::Parse(input);
  CheckLogin(input, parsed);
  CheckSend(input, parsed);
  CheckMatrixError(input, parsed);

  // The input as the text of string members of a well-formed answer.
  const std::string sent = utf8::Sanitize(input);
  const std::string answer = json::ObjectWriter()
                                 .String("user_id", input)
                                 .String("access_token", input)
                                 .String("event_id", input)
                                 .String("errcode", input)
                                 .String("error", input)
                                 .Finish();
  const auto login = matrix::DecodeLoginResult(answer);
  FUZZ_CHECK(login && login->access_token == sent && login->user_id == sent);
  FUZZ_CHECK(login->device_id.empty() && !login->well_known);
  const auto event = matrix::DecodeSendResponse(answer);
  FUZZ_CHECK(event && event->event_id == sent);
  const auto matrixError = matrix::DecodeMatrixError(answer);
  FUZZ_CHECK(matrixError.has_value() == !sent.empty());
  if (matrixError) {
    FUZZ_CHECK(matrixError->errcode == sent && matrixError->error == sent);
  }

  // The input as a 429's body and, whole, as its Retry-After header.
  for (const std::string_view header : {std::string_view(), input}) {
    if (const auto wait = matrix::DecodeRetryAfter(input, header)) {
      FUZZ_CHECK(wait->count() >= 0 && wait->count() <= 999'999'999'999);
    }
  }
  return 0;
}
