/*
 * Feeds JSON bodies to the login, send-response and Matrix error decoders and compares each
 * outcome with one expected string. The tests flatten a result to text, its values on success and
 * otherwise the error message or "none", so a single equality check covers both outcomes. The
 * exact wording of the decode errors is therefore pinned down too. The tests share no state and
 * can run in any order.
 */
#include "homeserver/responses.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::homeserver {
namespace {

// The decoded record as one line, or the error text.
std::string Login(std::string_view body) {
  Result<LoginResult> result = DecodeLoginResult(body);
  if (!result) {
    return "error: " + result.error().Text();
  }
  std::string text = result->access_token + "|" + result->device_id + "|" + result->user_id;
  if (result->well_known) {
    text += "|" + result->well_known->homeserver.base_url + "|" +
            result->well_known->identity_server.base_url;
  }
  return text;
}

// A member of the wrong type fails the whole decode, and the message names the struct that
// directly holds it, not the path from the top. A null member only leaves its field empty, but a
// null body is an error.
TEST(ResponsesTest, DecodesTheLoginResultWithItsTypeRules) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"recorded answer",
       R"({"user_id":"@schoolbot:localhost","access_token":"syt_x","home_server":"localhost","device_id":"ABCDEFGHIJ"})",
       "syt_x|ABCDEFGHIJ|@schoolbot:localhost"},
      {"missing and null members", R"({"access_token":null})", "||"},
      {"last duplicate wins", R"({"access_token":"a","access_token":"b"})", "b||"},
      {"well_known",
       R"({"well_known":{"m.homeserver":{"base_url":"https://h"},"m.identity_server":null}})",
       "|||https://h|"},
      {"well_known null", R"({"well_known":null})", "||"},
      {"number token", R"({"access_token":5})",
       "error: json: cannot unmarshal number into field LoginResult.access_token of type string"},
      {"well_known string", R"({"well_known":"x"})",
       "error: json: cannot unmarshal string into field LoginResult.well_known of type WellKnown"},
      {"server information array", R"({"well_known":{"m.homeserver":[]}})",
       "error: json: cannot unmarshal array into field WellKnown.m.homeserver of type "
       "ServerInformation"},
      {"base_url bool", R"({"well_known":{"m.identity_server":{"base_url":true}}})",
       "error: json: cannot unmarshal bool into field ServerInformation.base_url of type string"},
      {"array body", "[]", "error: json: cannot unmarshal array into value of type LoginResult"},
      {"null body", "null", "error: login response is null"},
      {"empty body", "", "error: unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    // All rows share one assertion, so this trace is what names the failing row.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Login(c.input), c.want);
  }
}

// Unlike the login decoder, this one accepts a null body, so success does not promise an event id:
// the string may be empty.
TEST(ResponsesTest, SendResponseAcceptsNullAndMissingEventId) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"event id", R"({"event_id":"$7DYALzMBqhN"})", "$7DYALzMBqhN"},
      {"missing", "{}", ""},
      {"null member", R"({"event_id":null})", ""},
      {"null body", "null", ""},
      {"number", R"({"event_id":1})",
       "error: json: cannot unmarshal number into field SendResponse.event_id of type string"},
      {"string body", R"("x")",
       "error: json: cannot unmarshal string into value of type SendResponse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<SendResponse> result = DecodeSendResponse(c.input);
    EXPECT_EQ(result ? result->event_id : "error: " + result.error().Text(), c.want);
  }
}

// The decoder gives an optional without a reason, so a body that is not JSON and one without a
// usable errcode look the same. A mistyped error member is tolerated: the number 7 leaves it empty
// and the errcode still counts.
TEST(ResponsesTest, MatrixErrorNeedsANonEmptyErrcodeString) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;  // "errcode|error", or "none"
  };
  const Case cases[] = {
      {"both", R"({"errcode":"M_FORBIDDEN","error":"Unknown room"})", "M_FORBIDDEN|Unknown room"},
      {"no error", R"({"errcode":"M_UNKNOWN"})", "M_UNKNOWN|"},
      {"error no string", R"({"errcode":"M_UNKNOWN","error":7})", "M_UNKNOWN|"},
      {"empty errcode", R"({"errcode":"","error":"x"})", "none"},
      {"number errcode", R"({"errcode":403})", "none"},
      {"HTML page", "<html><body>502 Bad Gateway</body></html>", "none"},
      {"array", R"([{"errcode":"M_X"}])", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MatrixError> error = DecodeMatrixError(c.input);
    EXPECT_EQ(error ? error->errcode + "|" + error->error : "none", c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::homeserver
