#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "matrix/request_failure.hpp"

namespace vertretungsbot::matrix {

struct ServerInformation {
  std::string base_url;
};

// Decoded for its type rules only: the client's base URL never changes.
struct WellKnown {
  ServerInformation homeserver;       // "m.homeserver"
  ServerInformation identity_server;  // "m.identity_server"
};

struct LoginResult {
  std::string access_token;
  std::string device_id;
  std::string user_id;
  std::optional<WellKnown> well_known;
};

struct SendResponse {
  std::string event_id;
};

// GET .../account/whoami: the account that the access token belongs to.
struct WhoamiResponse {
  std::string user_id;
  std::string device_id;
  bool is_guest = false;
};

// GET .../joined_rooms: the IDs of the rooms that the account has joined.
struct JoinedRoomsResponse {
  std::vector<std::string> joined_rooms;
};

// A power level: an integer that fits 64 bits.
using PowerLevel = std::int64_t;
using PowerLevelMap = std::map<std::string, PowerLevel, std::less<>>;

// The content of a room's m.room.power_levels state event, as far as it
// decides who may send which event; the other members are ignored.
struct PowerLevels {
  PowerLevelMap users;  // user ID to level
  PowerLevel users_default = 0;
  PowerLevelMap events;  // event type to level
  PowerLevel events_default = 0;
};

// The content of a room's m.room.encryption state event.
struct RoomEncryption {
  std::string algorithm;
};

// One event of a page of GET .../rooms/ROOM/messages, as far as the plan's
// history needs it.
struct RoomEvent {
  std::string event_id;
  std::string type;
  std::string sender;
  std::int64_t origin_server_ts = 0;  // milliseconds since the epoch
  // The content's "body" and "formatted_body": empty when missing or not
  // strings, as in a redacted event, whose content is empty.
  std::string body;
  std::string formatted_body;
  bool redacted = false;  // "unsigned" names the redaction
};

// A page of the room's events, newest first when read backwards.
struct MessagesPage {
  std::vector<RoomEvent> chunk;
  std::optional<std::string> end;  // the token of the next page; none after the last
};

// Decodes a login answer. A missing or null member leaves its field empty and
// members not listed are ignored. Fails with the JSON reader's text when the
// body is no JSON, with "json: cannot unmarshal ..." when the body or a listed
// member has another type, and with "login response is null" for a null body,
// which holds no credentials.
Result<LoginResult> DecodeLoginResult(std::string_view body);

// Decodes a send answer; a null body or a missing or null "event_id" is an
// empty response. Fails like DecodeLoginResult on wrong JSON or types.
Result<SendResponse> DecodeSendResponse(std::string_view body);

// Decodes a whoami answer. Members not listed are ignored, a missing or null
// "device_id" or "is_guest" leaves its default. Fails with the JSON reader's
// text when the body is no JSON; "json: cannot unmarshal KIND into ..." when
// the body is no object or a listed member has another type ("user_id" and
// "device_id" strings, "is_guest" a bool); "whoami response is null" for a
// null body and "whoami response names no user" when "user_id" is missing,
// null or empty, since the answer then says nothing about the account.
Result<WhoamiResponse> DecodeWhoamiResponse(std::string_view body);

// Decodes a joined-rooms answer: the room IDs in the answer's order, a null
// element skipped; a missing or null "joined_rooms" is no room. Fails with
// the JSON reader's text when the body is no JSON; "json: cannot unmarshal
// KIND into ..." when the body is no object, "joined_rooms" no array or an
// element no string; "joined rooms response is null" for a null body.
Result<JoinedRoomsResponse> DecodeJoinedRoomsResponse(std::string_view body);

// Decodes the content of an m.room.power_levels event. "users" and "events"
// are objects of levels (the last of a duplicated key wins, a null level is
// skipped), "users_default" and "events_default" levels (missing or null:
// 0). A level is a JSON number written as an integer in the range of 64 bits,
// or a string holding such an integer in decimal with an optional sign ("50",
// as rooms of older versions may write it). Fails with the JSON reader's text
// when the body is no JSON; "json: cannot unmarshal KIND into ..." when the
// body is no object or a member has another kind; "json: cannot unmarshal
// number LITERAL into field ... of type int64" (or "string TEXT") for a level
// with a fraction, an exponent or other characters, or out of range; "power
// levels response is null" for a null body.
Result<PowerLevels> DecodePowerLevels(std::string_view body);

// The level that `userId` holds in a room with `levels`.
PowerLevel UserLevel(const PowerLevels& levels, std::string_view userId);

// The level that an event of `eventType` (not a state event) needs.
PowerLevel EventLevel(const PowerLevels& levels, std::string_view eventType);

// Decodes the content of an m.room.encryption event; a missing or null
// "algorithm" is empty. Fails with the JSON reader's text when the body is no
// JSON; "json: cannot unmarshal KIND into ..." when the body is no object or
// "algorithm" no string; "room encryption response is null" for a null body.
Result<RoomEncryption> DecodeRoomEncryption(std::string_view body);

// Decodes a messages page. "chunk" is an array of event objects (missing or
// null: no event), "end" a string (missing or null: the last page). Of an
// event, "event_id", "type" and "sender" are strings and "origin_server_ts" an
// integer (missing or null: empty or 0); the content is another sender's to
// shape, so a content that is no object or a "body" or "formatted_body" that
// is no string reads as empty. An event counts as redacted when its
// "unsigned" object has a non-null "redacted_by" or "redacted_because". Fails
// with the JSON reader's text when the body is no JSON; "json: cannot
// unmarshal KIND into ..." when the body, "chunk", an event, "unsigned" or one
// of the listed members has another kind; "json: cannot unmarshal number
// LITERAL into field RoomEvent.origin_server_ts of type int64" for a time that
// is no integer of 64 bits; "messages response is null" for a null body.
Result<MessagesPage> DecodeMessagesPage(std::string_view body);

// The Matrix error of an error response: present only when the body is a
// JSON object whose "errcode" is a non-empty string.
std::optional<MatrixError> DecodeMatrixError(std::string_view body);

// The wait that an error answer asks for: the member "retry_after_ms" of
// its body when that is a whole number of milliseconds, else the
// Retry-After header `retryAfterHeader` when it gives whole seconds (its
// other form, a date, counts as none); nullopt when neither does.
std::optional<std::chrono::milliseconds> DecodeRetryAfter(std::string_view body,
                                                          std::string_view retryAfterHeader);

}  // namespace vertretungsbot::matrix
