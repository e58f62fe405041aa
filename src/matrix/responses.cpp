#include "matrix/responses.hpp"

#include <algorithm>
#include <charconv>

#include "common/digits.hpp"
#include "json/reader.hpp"

namespace vertretungsbot::matrix {
namespace {

// Member `key` of `object`, or nullptr when it is missing or null. Fails when
// it is of another kind than `kind`, the JSON form of `type`.
Result<const json::Value*> FindOptional(const json::Value& object, std::string_view record,
                                        std::string_view key, json::Kind kind,
                                        std::string_view type) {
  const json::Value* member = json::FindMember(object, key);
  if (member == nullptr || member->kind == json::Kind::kNull) {
    return nullptr;
  }
  if (member->kind != kind) {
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
  if (value.kind != json::Kind::kObject && value.kind != json::Kind::kNull) {
    return Fail(json::MismatchText(value.kind, record));
  }
  return value;
}

// The body as a JSON object; a null body fails with "`what` is null".
Result<json::Value> ParseObject(std::string_view body, std::string_view record,
                                std::string_view what) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObjectOrNull(body, record));
  if (value.kind == json::Kind::kNull) {
    return Fail(std::string(what) + " is null");
  }
  return value;
}

std::string FieldName(std::string_view record, std::string_view key) {
  return std::string(record) + "." + std::string(key);
}

// A JSON integer of 64 bits, or with `fromString` also a string of one.
Result<std::int64_t> ToInteger(const json::Value& value, std::string_view field,
                               bool fromString = false) {
  if (value.kind != json::Kind::kNumber && (!fromString || value.kind != json::Kind::kString)) {
    return Fail(json::MismatchText(value.kind, "int64", field));
  }
  std::string_view digits = value.text;
  if (value.kind == json::Kind::kString && digits.starts_with('+')) {
    digits.remove_prefix(1);  // from_chars takes "-" but not "+"
  }
  std::int64_t level = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), level);
  const bool whole = error == std::errc() && end == digits.data() + digits.size();
  if (!whole || (digits.size() != value.text.size() && digits.starts_with('-'))) {
    const char* kind = value.kind == json::Kind::kNumber ? "number " : "string ";
    return Fail("json: cannot unmarshal " + std::string(kind) + value.text + " into field " +
                std::string(field) + " of type int64");
  }
  return level;
}

// A level as a JSON integer, or as a string of one ("50"): rooms of older
// versions may hold that form, and their homeservers read it as the number.
Result<PowerLevel> ToPowerLevel(const json::Value& value, std::string_view field) {
  return ToInteger(value, field, true);
}

// Reads the level `key` of `object` into `out`; missing or null leaves `out` as it is.
Result<void> ReadLevel(const json::Value& object, std::string_view key, PowerLevel& out) {
  const json::Value* member = json::FindMember(object, key);
  if (member != nullptr && member->kind != json::Kind::kNull) {
    VB_TRY_ASSIGN(out, ToPowerLevel(*member, FieldName("PowerLevels", key)));
  }
  return {};
}

Result<void> ReadLevelMap(const json::Value& object, std::string_view key, PowerLevelMap& out) {
  const json::Value* member = nullptr;
  VB_TRY_ASSIGN(member,
                FindOptional(object, "PowerLevels", key, json::Kind::kObject, "map[string]int64"));
  if (member == nullptr) {
    return {};
  }
  const std::string field = FieldName("PowerLevels", key);
  for (const json::Member& entry : member->members) {
    if (entry.value.kind != json::Kind::kNull) {
      VB_TRY_ASSIGN(out[entry.key], ToPowerLevel(entry.value, field));
    }
  }
  return {};
}

// Member `key` of a content object as text; anything but a string is empty.
// The member json::FindMember finds, the last named `key`, for taking its
// value apart; nullptr when there is none.
json::Value* LastMember(json::Value& object, std::string_view key) {
  for (auto member = object.members.rbegin(); member != object.members.rend(); ++member) {
    if (member->key == key) {
      return &member->value;
    }
  }
  return nullptr;
}

// The string member `key` of `content`, moved out of it; empty when missing
// or not a string.
std::string TakeContentText(json::Value& content, std::string_view key) {
  json::Value* member = LastMember(content, key);
  return member != nullptr && member->kind == json::Kind::kString ? std::move(member->text)
                                                                  : std::string();
}

// Moves the event's texts out of `value`, so that a page's bodies are held
// once, not in the tree and the events both.
Result<RoomEvent> ToRoomEvent(json::Value& value) {
  if (value.kind != json::Kind::kObject) {
    return Fail(json::MismatchText(value.kind, "RoomEvent", "MessagesPage.chunk"));
  }
  RoomEvent event;
  for (auto [key, field] : {std::pair{"event_id", &event.event_id}, std::pair{"type", &event.type},
                            std::pair{"sender", &event.sender}}) {
    VB_TRY(ReadString(value, "RoomEvent", key, *field));
  }
  if (const json::Value* ts = json::FindMember(value, "origin_server_ts");
      ts != nullptr && ts->kind != json::Kind::kNull) {
    VB_TRY_ASSIGN(event.origin_server_ts, ToInteger(*ts, "RoomEvent.origin_server_ts"));
  }
  if (json::Value* content = LastMember(value, "content");
      content != nullptr && content->kind == json::Kind::kObject) {
    event.body = TakeContentText(*content, "body");
    event.formatted_body = TakeContentText(*content, "formatted_body");
  }
  const json::Value* unsignedData = nullptr;
  VB_TRY_ASSIGN(unsignedData,
                FindOptional(value, "RoomEvent", "unsigned", json::Kind::kObject, "UnsignedData"));
  if (unsignedData != nullptr) {
    for (const char* key : {"redacted_by", "redacted_because"}) {
      const json::Value* member = json::FindMember(*unsignedData, key);
      event.redacted = event.redacted || (member != nullptr && member->kind != json::Kind::kNull);
    }
  }
  return event;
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

Result<WhoamiResponse> DecodeWhoamiResponse(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObject(body, "WhoamiResponse", "whoami response"));
  WhoamiResponse response;
  VB_TRY(ReadString(value, "WhoamiResponse", "user_id", response.user_id));
  VB_TRY(ReadString(value, "WhoamiResponse", "device_id", response.device_id));
  const json::Value* isGuest = nullptr;
  VB_TRY_ASSIGN(isGuest,
                FindOptional(value, "WhoamiResponse", "is_guest", json::Kind::kBool, "bool"));
  if (isGuest != nullptr) {
    response.is_guest = isGuest->boolean;
  }
  if (response.user_id.empty()) {
    return Fail("whoami response names no user");
  }
  return response;
}

Result<JoinedRoomsResponse> DecodeJoinedRoomsResponse(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObject(body, "JoinedRoomsResponse", "joined rooms response"));
  const json::Value* rooms = nullptr;
  VB_TRY_ASSIGN(rooms, FindOptional(value, "JoinedRoomsResponse", "joined_rooms",
                                    json::Kind::kArray, "[]string"));
  JoinedRoomsResponse response;
  if (rooms == nullptr) {
    return response;
  }
  for (const json::Value& room : rooms->items) {
    if (room.kind == json::Kind::kNull) {
      continue;
    }
    if (room.kind != json::Kind::kString) {
      return Fail(json::MismatchText(room.kind, "string", "JoinedRoomsResponse.joined_rooms"));
    }
    response.joined_rooms.push_back(room.text);
  }
  return response;
}

Result<PowerLevels> DecodePowerLevels(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObject(body, "PowerLevels", "power levels response"));
  PowerLevels levels;
  VB_TRY(ReadLevelMap(value, "users", levels.users));
  VB_TRY(ReadLevel(value, "users_default", levels.users_default));
  VB_TRY(ReadLevelMap(value, "events", levels.events));
  VB_TRY(ReadLevel(value, "events_default", levels.events_default));
  return levels;
}

PowerLevel UserLevel(const PowerLevels& levels, std::string_view userId) {
  const auto found = levels.users.find(userId);
  return found != levels.users.end() ? found->second : levels.users_default;
}

PowerLevel EventLevel(const PowerLevels& levels, std::string_view eventType) {
  const auto found = levels.events.find(eventType);
  return found != levels.events.end() ? found->second : levels.events_default;
}

Result<RoomEncryption> DecodeRoomEncryption(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObject(body, "RoomEncryption", "room encryption response"));
  RoomEncryption encryption;
  VB_TRY(ReadString(value, "RoomEncryption", "algorithm", encryption.algorithm));
  return encryption;
}

Result<MessagesPage> DecodeMessagesPage(std::string_view body) {
  json::Value value;
  VB_TRY_ASSIGN(value, ParseObject(body, "MessagesPage", "messages response"));
  const json::Value* chunk = nullptr;
  VB_TRY_ASSIGN(chunk,
                FindOptional(value, "MessagesPage", "chunk", json::Kind::kArray, "[]RoomEvent"));
  MessagesPage page;
  // The member just found, taken to let each item go once read: the page is
  // held once as it turns into events.
  if (json::Value* items = chunk != nullptr ? LastMember(value, "chunk") : nullptr;
      items != nullptr) {
    page.chunk.reserve(items->items.size());
    for (json::Value& item : items->items) {
      RoomEvent event;
      VB_TRY_ASSIGN(event, ToRoomEvent(item));
      page.chunk.push_back(std::move(event));
      item = json::Value();
    }
  }
  const json::Value* end = nullptr;
  VB_TRY_ASSIGN(end, FindOptional(value, "MessagesPage", "end", json::Kind::kString, "string"));
  if (end != nullptr) {
    page.end = end->text;
  }
  return page;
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

namespace {

// A whole number in ASCII digits; larger than any wait a run takes when it
// has more digits than a long long holds safely.
std::optional<long long> WholeNumber(std::string_view digits) {
  constexpr std::size_t kMaxDigits = 12;
  constexpr long long kLarge = 999'999'999'999;
  if (digits.empty()) {
    return std::nullopt;
  }
  long long value = 0;
  for (const char c : digits) {
    if (!IsAsciiDigit(c)) {
      return std::nullopt;
    }
    if (value < kLarge) {
      value = value * 10 + (c - '0');
    }
  }
  return digits.size() > kMaxDigits ? kLarge : value;
}

}  // namespace

std::optional<std::chrono::milliseconds> DecodeRetryAfter(std::string_view body,
                                                          std::string_view retryAfterHeader) {
  if (Result<json::Value> value = json::Parse(body); value && value->kind == json::Kind::kObject) {
    if (const json::Value* wait = json::FindMember(*value, "retry_after_ms");
        wait != nullptr && wait->kind == json::Kind::kNumber) {
      if (const std::optional<long long> ms = WholeNumber(wait->text)) {
        return std::chrono::milliseconds(*ms);
      }
    }
  }
  if (const std::optional<long long> seconds = WholeNumber(retryAfterHeader)) {
    return std::chrono::milliseconds(std::min(*seconds, 999'999'999LL) * 1000);
  }
  return std::nullopt;
}

}  // namespace vertretungsbot::matrix
