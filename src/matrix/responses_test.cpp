/*
 * Checks the JSON decoders for Matrix answers against literal bodies, with no server involved.
 * Small helpers flatten a decoded record, or the text of its failure, into one string, so that a
 * single string comparison covers the fields and the exact error wording together. Most tests walk
 * a table of name, input and expected string; the one for the power level lookups builds its
 * record by hand instead. A change to a helper's separators or to a decoder's message therefore
 * has to be matched in the tables.
 */
#include "matrix/responses.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::matrix {
namespace {

// The decoded record as one line, or the error text.
std::string Login(std::string_view body) {
  Result<LoginResult> result = DecodeLoginResult(body);
  if (!result) {
    // The prefix keeps a failure apart from a record in the tables. The message after it is
    // compared in full, so rewording a decoder's error breaks the matching rows.
    return "error: " + result.error().Text();
  }
  // The separators are written even around empty fields, so an object with none of these members
  // reads as "||" and a value that lands in the wrong field changes the text.
  std::string text = result->access_token + "|" + result->device_id + "|" + result->user_id;
  if (result->well_known) {
    text += "|" + result->well_known->homeserver.base_url + "|" +
            result->well_known->identity_server.base_url;
  }
  return text;
}

// Covers three outcomes: members that may be missing, null or repeated, members of a wrong type,
// and bodies that are no object at all. A null member is accepted while a null body is an error.
TEST(ResponsesTest, DecodesTheLoginResultWithItsTypeRules) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // A wrong type inside a nested object is reported against the innermost record: a bool base_url
  // names ServerInformation.base_url, while an array in place of the server object names
  // WellKnown.m.homeserver. The recorded answer also carries "home_server", which must be ignored
  // and not rejected.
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
    // The comparison is the same line for all rows, so the trace is what tells which row failed.
    // EXPECT_EQ does not stop the loop, so the later rows still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Login(c.input), c.want);
  }
}

// Unlike the login decoder, this one takes a null body as an empty response, so "{}", a null
// member and a null body all give the same empty ID. Only a wrong type still fails.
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
    // The prefix separates a failure from an event ID, and an empty string here means success
    // without an ID.
    EXPECT_EQ(result ? result->event_id : "error: " + result.error().Text(), c.want);
  }
}

// Each decoder's record as one line, or the error text.
std::string Whoami(std::string_view body) {
  Result<WhoamiResponse> result = DecodeWhoamiResponse(body);
  if (!result) {
    return "error: " + result.error().Text();
  }
  // The flag is spelled out as a word, so the default shows in the text: a null "is_guest" must
  // read "member". A missing device leaves two separators side by side, as in "@g:h||guest".
  return result->user_id + "|" + result->device_id + (result->is_guest ? "|guest" : "|member");
}

std::string JoinedRooms(std::string_view body) {
  Result<JoinedRoomsResponse> result = DecodeJoinedRoomsResponse(body);
  if (!result) {
    return "error: " + result.error().Text();
  }
  // The brackets and the semicolon after each ID make the count visible: no room is "[]", while a
  // room with an empty ID would be "[;]". A null element that was kept as an empty string would
  // therefore show up.
  std::string text = "[";
  // The IDs are printed unsorted, so the row with "!b:h" before "!a:h" also checks that the
  // answer's order is kept.
  for (const std::string& room : result->joined_rooms) {
    text += room + ";";
  }
  return text + "]";
}

std::string Levels(std::string_view body) {
  Result<PowerLevels> result = DecodePowerLevels(body);
  if (!result) {
    return "error: " + result.error().Text();
  }
  std::string text;
  // Looping over pointers avoids copying the two maps; they stay valid because the result lives
  // until the function returns. Users come first and events second, and the expected strings rely
  // on that order.
  for (const auto* map : {&result->users, &result->events}) {
    text += "{";
    // The map iterates in key order, so the text does not depend on the order of members in the
    // JSON and the expected strings must list their keys sorted.
    for (const auto& [key, level] : *map) {
      text += key + "=" + std::to_string(level) + ";";
    }
    text += "}";
  }
  // The defaults follow the maps, users before events: "{}{}0|-1" means that only events_default
  // was set, to -1.
  return text + std::to_string(result->users_default) + "|" +
         std::to_string(result->events_default);
}

std::string Encryption(std::string_view body) {
  Result<RoomEncryption> result = DecodeRoomEncryption(body);
  // The fixed word makes a success with an empty algorithm visible as "algorithm " with its
  // trailing space, which the expected string has to keep.
  return result ? "algorithm " + result->algorithm : "error: " + result.error().Text();
}

TEST(ResponsesTest, DecodesTheCheckAnswersWithTheirTypeRules) {
  // The function pointer lets one table drive four decoders. The helpers share the signature that
  // takes a string_view and returns a string, which a new helper needs too.
  struct Case {
    const char* name;
    std::string (*decode)(std::string_view);
    std::string input;
    std::string want;
  };
  // The level rows mark the edges of the number rules. 9223372036854775807 passes and one more
  // fails; 1e2 fails although its value is the whole number 100; "+5" passes and "+-5" fails. The
  // string with leading zeros has far more digits than a 64-bit number needs yet is in range, so a
  // range check by length would be wrong. For the repeated key the later 7 replaces -5. An empty
  // level string leaves two spaces in the message, since the quoted text is empty.
  const Case cases[] = {
      {"whoami recorded", Whoami,
       R"({"user_id":"@schoolbot:localhost","is_guest":false,"device_id":"REERSSYVAV"})",
       "@schoolbot:localhost|REERSSYVAV|member"},
      {"whoami guest, no device", Whoami, R"({"user_id":"@g:h","is_guest":true,"x":[1]})",
       "@g:h||guest"},
      {"whoami null members", Whoami, R"({"user_id":"@u:h","device_id":null,"is_guest":null})",
       "@u:h||member"},
      {"whoami without user", Whoami, R"({"device_id":"D"})",
       "error: whoami response names no user"},
      {"whoami empty user", Whoami, R"({"user_id":""})", "error: whoami response names no user"},
      {"whoami number user", Whoami, R"({"user_id":7})",
       "error: json: cannot unmarshal number into field WhoamiResponse.user_id of type string"},
      {"whoami string guest", Whoami, R"({"user_id":"@u:h","is_guest":"no"})",
       "error: json: cannot unmarshal string into field WhoamiResponse.is_guest of type bool"},
      {"whoami null", Whoami, "null", "error: whoami response is null"},
      {"whoami array", Whoami, "[]",
       "error: json: cannot unmarshal array into value of type WhoamiResponse"},
      {"whoami HTML", Whoami, "<html>",
       "error: invalid character '<' looking for beginning of value"},

      {"joined recorded", JoinedRooms, R"({"joined_rooms":["!VFkjXdUrHxwtgBkTjN:localhost"]})",
       "[!VFkjXdUrHxwtgBkTjN:localhost;]"},
      {"joined in order, null skipped", JoinedRooms, R"({"joined_rooms":["!b:h",null,"!a:h"]})",
       "[!b:h;!a:h;]"},
      {"joined none", JoinedRooms, R"({"joined_rooms":[]})", "[]"},
      {"joined missing", JoinedRooms, "{}", "[]"},
      {"joined an object", JoinedRooms, R"({"joined_rooms":{"!a:h":{}}})",
       "error: json: cannot unmarshal object into field JoinedRoomsResponse.joined_rooms of type "
       "[]string"},
      {"joined a number inside", JoinedRooms, R"({"joined_rooms":["!a:h",1]})",
       "error: json: cannot unmarshal number into field JoinedRoomsResponse.joined_rooms of type "
       "string"},
      {"joined null", JoinedRooms, "null", "error: joined rooms response is null"},

      {"levels recorded", Levels,
       R"({"users":{"@schoolbot:localhost":100},"users_default":0,"events":{"m.room.name":50,)"
       R"("m.room.power_levels":100},"events_default":0,"state_default":50,"ban":50})",
       "{@schoolbot:localhost=100;}{m.room.name=50;m.room.power_levels=100;}0|0"},
      {"levels all missing", Levels, "{}", "{}{}0|0"},
      {"levels negative, nulls skipped, last duplicate wins", Levels,
       R"({"users":{"@a:h":-5,"@b:h":null,"@a:h":7},"users_default":null,"events_default":-1})",
       "{@a:h=7;}{}0|-1"},
      {"levels at the 64-bit edge", Levels,
       R"({"users_default":9223372036854775807,"events_default":-9223372036854775808})",
       "{}{}9223372036854775807|-9223372036854775808"},
      {"levels as strings of integers, as older rooms hold them", Levels,
       R"({"users":{"@a:h":"100"},"users_default":"+5","events":{"m.room.message":"-1"}})",
       "{@a:h=100;}{m.room.message=-1;}5|0"},
      {"level strings with leading zeros, longer than any 64-bit number", Levels,
       R"({"users_default":"0000000000000000000000000009223372036854775807",)"
       R"("events_default":"-000000000000000000000050"})",
       "{}{}9223372036854775807|-50"},
      {"level a string of no integer", Levels, R"({"users_default":"5x"})",
       "error: json: cannot unmarshal string 5x into field PowerLevels.users_default of type "
       "int64"},
      {"level a string with two signs", Levels, R"({"events_default":"+-5"})",
       "error: json: cannot unmarshal string +-5 into field PowerLevels.events_default of type "
       "int64"},
      {"level an empty string", Levels, R"({"users":{"@a:h":""}})",
       "error: json: cannot unmarshal string  into field PowerLevels.users of type int64"},
      {"level a fraction", Levels, R"({"events_default":1.5})",
       "error: json: cannot unmarshal number 1.5 into field PowerLevels.events_default of type "
       "int64"},
      {"level with an exponent", Levels, R"({"events":{"m.room.message":1e2}})",
       "error: json: cannot unmarshal number 1e2 into field PowerLevels.events of type int64"},
      {"level out of range", Levels, R"({"users":{"@a:h":9223372036854775808}})",
       "error: json: cannot unmarshal number 9223372036854775808 into field PowerLevels.users of "
       "type int64"},
      {"user level a bool", Levels, R"({"users":{"@a:h":true}})",
       "error: json: cannot unmarshal bool into field PowerLevels.users of type int64"},
      {"users an array", Levels, R"({"users":[]})",
       "error: json: cannot unmarshal array into field PowerLevels.users of type "
       "map[string]int64"},
      {"levels null", Levels, "null", "error: power levels response is null"},
      {"levels a string", Levels, R"("x")",
       "error: json: cannot unmarshal string into value of type PowerLevels"},

      {"encryption recorded", Encryption,
       R"({"algorithm":"m.megolm.v1.aes-sha2","rotation_period_ms":604800000})",
       "algorithm m.megolm.v1.aes-sha2"},
      {"encryption without algorithm", Encryption, "{}", "algorithm "},
      {"encryption number algorithm", Encryption, R"({"algorithm":1})",
       "error: json: cannot unmarshal number into field RoomEncryption.algorithm of type string"},
      {"encryption null", Encryption, "null", "error: room encryption response is null"},
      {"encryption empty", Encryption, "", "error: unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.input), c.want);
  }
}

TEST(ResponsesTest, LevelsFallBackToTheirDefaults) {
  // The four levels differ from each other, so a lookup that reads the wrong map or the wrong
  // default returns a number that fails the check.
  PowerLevels levels;
  levels.users = {{"@bot:h", 50}};
  levels.users_default = 10;
  levels.events = {{"m.room.message", 20}};
  levels.events_default = 60;
  EXPECT_EQ(UserLevel(levels, "@bot:h"), 50);
  // A user without an entry gets users_default, here 10, and not 0 or the events default of 60.
  EXPECT_EQ(UserLevel(levels, "@other:h"), 10);
  EXPECT_EQ(EventLevel(levels, "m.room.message"), 20);
  // The type is not listed, so the level comes from events_default.
  EXPECT_EQ(EventLevel(levels, "m.reaction"), 60);
  // With no entry and no default set, the level is the 0 that the record is initialised with.
  EXPECT_EQ(UserLevel(PowerLevels{}, "@bot:h"), 0);
}

// Here a body that does not fit gives no value instead of an error text, because an error answer
// may come from a proxy as HTML and not from the homeserver.
TEST(ResponsesTest, MatrixErrorNeedsANonEmptyErrcodeString) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;  // "errcode|error", or "none"
  };
  // Only "errcode" decides whether there is an error. A missing or non-string "error" leaves the
  // message empty and still yields "M_UNKNOWN|".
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

// A messages page as one line per event ("ID|TYPE|SENDER|TS|BODY|FORMATTED",
// "|redacted" when so), then "end TOKEN" or "no end"; or the error text.
std::string Page(std::string_view body) {
  Result<MessagesPage> page = DecodeMessagesPage(body);
  if (!page) {
    return "error: " + page.error().Text();
  }
  std::string text;
  for (const RoomEvent& event : page->chunk) {
    // An event with no members set reads "|||0||": the time prints as 0 between the empty fields.
    // A redacted one adds a further separator and the word, giving "|||0|||redacted". The
    // parentheses around the conditional are needed because + binds tighter than ?:.
    text += event.event_id + "|" + event.type + "|" + event.sender + "|" +
            std::to_string(event.origin_server_ts) + "|" + event.body + "|" + event.formatted_body +
            (event.redacted ? "|redacted" : "") + "\n";
  }
  // The last page is spelled "no end", so a missing token differs from an empty one, which would
  // read "end ".
  return text + (page->end ? "end " + *page->end : "no end");
}

// Strictness depends on the member: odd values under "content" read as empty, so that one sender's
// message cannot make the whole page fail, while a wrong type in "sender", "origin_server_ts" or
// "unsigned" does fail it.
TEST(ResponsesTest, DecodesAMessagesPageWithItsTypeRules) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // The recorded time 1797871252023 does not fit 32 bits, so that row also guards the width of the
  // field. A time given as a string is refused, unlike a power level. The error for "chunk" names
  // the list type when the member itself is wrong and RoomEvent when an element is. A null
  // "redacted_by" does not count as a redaction, but an empty "redacted_because" object does.
  const Case cases[] = {
      {"recorded answer",
       R"({"chunk":[{"type":"m.room.message","room_id":"!r:localhost","sender":"@schoolbot:localhost","content":{"msgtype":"m.text","body":"b","format":"org.matrix.custom.html","formatted_body":"<b>f</b>"},"origin_server_ts":1797871252023,"unsigned":{"age":315266},"event_id":"$1nXw","user_id":"@schoolbot:localhost","age":315266}],"start":"t54-66_0","end":"t53-64_0"})",
       "$1nXw|m.room.message|@schoolbot:localhost|1797871252023|b|<b>f</b>\nend t53-64_0"},
      {"exhausted", R"({"chunk":[],"start":"t54-66_0"})", "no end"},
      {"redacted as listed",
       R"({"chunk":[{"event_id":"$a","content":{},"unsigned":{"redacted_by":"$r","redacted_because":{"type":"m.room.redaction"}}}],"end":"t1"})",
       "$a|||0|||redacted\nend t1"},
      {"redacted_because alone", R"({"chunk":[{"unsigned":{"redacted_because":{}}}]})",
       "|||0|||redacted\nno end"},
      {"null redaction members", R"({"chunk":[{"unsigned":{"redacted_by":null}}],"end":null})",
       "|||0||\nno end"},
      {"another sender's odd content",
       R"({"chunk":[{"content":{"body":5,"formatted_body":["x"]}},{"content":"text"}]})",
       "|||0||\n|||0||\nno end"},
      {"missing and null members", R"({"chunk":null})", "no end"},
      {"chunk no array", R"({"chunk":{}})",
       "error: json: cannot unmarshal object into field MessagesPage.chunk of type []RoomEvent"},
      {"event no object", R"({"chunk":[1]})",
       "error: json: cannot unmarshal number into field MessagesPage.chunk of type RoomEvent"},
      {"sender no string", R"({"chunk":[{"sender":1}]})",
       "error: json: cannot unmarshal number into field RoomEvent.sender of type string"},
      {"time with a fraction", R"({"chunk":[{"origin_server_ts":1.5}]})",
       "error: json: cannot unmarshal number 1.5 into field RoomEvent.origin_server_ts of type "
       "int64"},
      {"time as a string", R"({"chunk":[{"origin_server_ts":"1"}]})",
       "error: json: cannot unmarshal string into field RoomEvent.origin_server_ts of type int64"},
      {"unsigned no object", R"({"chunk":[{"unsigned":[]}]})",
       "error: json: cannot unmarshal array into field RoomEvent.unsigned of type UnsignedData"},
      {"end no string", R"({"end":5})",
       "error: json: cannot unmarshal number into field MessagesPage.end of type string"},
      {"array body", "[]", "error: json: cannot unmarshal array into value of type MessagesPage"},
      {"null body", "null", "error: messages response is null"},
      {"proxy page", "<html></html>",
       "error: invalid character '<' looking for beginning of value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Page(c.input), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::matrix
