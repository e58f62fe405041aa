// The answers that a check of the account and the room reads: whoami, the
// joined rooms, the power levels and the encryption state. Against what the
// JSON reader makes of the same body: a decoded answer holds exactly the
// listed members (strings, booleans, 64-bit integer levels, also written as
// strings of decimal integers with any leading zeros, the last of a
// duplicated key, null skipped); a refused one names the reader's error, the
// null body, the missing user, a member of another kind or a level that is no
// 64-bit integer. Every decoded text is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "listed_member.hpp"
#include "matrix/responses.hpp"

namespace matrix = vertretungsbot::matrix;
namespace json = vertretungsbot::json;
namespace utf8 = vertretungsbot::utf8;
using json::Kind;
using vertretungsbot::Result;
using vertretungsbot::fuzz::Listed;

namespace {

// A text that a refusal may have: its start, a word it holds, its end; or
// the whole text.
struct Fault {
  std::string start;
  std::string word;
  std::string end;
  bool whole = false;

  bool Matches(const std::string& text) const {
    if (whole) {
      return text == start;
    }
    return text.size() >= start.size() + end.size() && text.rfind(start, 0) == 0 &&
           text.find(word, start.size()) != std::string::npos &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// Every fault of an answer; the decoder may report any one of them.
struct Faults {
  std::vector<Fault> faults;

  bool Empty() const { return faults.empty(); }

  bool Match(const std::string& text) const {
    for (const Fault& fault : faults) {
      if (fault.Matches(text)) {
        return true;
      }
    }
    return false;
  }

  void Exactly(std::string text) { faults.push_back({std::move(text), "", "", true}); }

  void WrongKind(const json::Value& member, std::string_view key) {
    faults.push_back(
        {"json: cannot unmarshal " + std::string(json::KindName(member.kind)) + " into ",
         std::string(key), ""});
  }

  void NoLevel(const json::Value& level) {
    faults.push_back({"json: cannot unmarshal " + std::string(json::KindName(level.kind)) + " " +
                          level.text + " into field ",
                      "", " of type int64"});
  }
};

// The member if it is of `kind`; nullptr when missing or null, or (a fault)
// of another kind.
const json::Value* Expect(const json::Value& object, std::string_view key, Kind kind,
                          Faults& faults) {
  const json::Value* member = Listed(object, key);
  if (member != nullptr && member->kind != kind) {
    faults.WrongKind(*member, key);
    return nullptr;
  }
  return member;
}

// What must happen before any member is looked at. True when the body is an
// object whose members decide the rest.
template <typename T>
bool CheckBody(const Result<T>& decoded, const Result<json::Value>& parsed, std::string_view what) {
  if (!parsed) {
    FUZZ_CHECK(!decoded && decoded.error().Text() == parsed.error().Text());
    return false;
  }
  if (parsed->kind == Kind::kNull) {
    FUZZ_CHECK(!decoded && decoded.error().Text() == std::string(what) + " is null");
    return false;
  }
  if (parsed->kind != Kind::kObject) {
    FUZZ_CHECK(!decoded);
    FUZZ_CHECK(decoded.error().Text().rfind(
                   "json: cannot unmarshal " + std::string(json::KindName(parsed->kind)) + " into ",
                   0) == 0);
    return false;
  }
  return true;
}

template <typename T>
bool Refused(const Result<T>& decoded, const Faults& faults) {
  if (faults.Empty()) {
    return false;
  }
  FUZZ_CHECK(!decoded);
  FUZZ_CHECK(faults.Match(decoded.error().Text()));
  return true;
}

void CheckWhoami(std::string_view body, const Result<json::Value>& parsed) {
  const auto whoami = matrix::DecodeWhoamiResponse(body);
  if (!CheckBody(whoami, parsed, "whoami response")) {
    return;
  }
  Faults faults;
  const json::Value* userId = Expect(*parsed, "user_id", Kind::kString, faults);
  const json::Value* deviceId = Expect(*parsed, "device_id", Kind::kString, faults);
  const json::Value* isGuest = Expect(*parsed, "is_guest", Kind::kBool, faults);
  if (userId == nullptr || userId->text.empty()) {
    faults.Exactly("whoami response names no user");
  }
  if (Refused(whoami, faults)) {
    return;
  }
  FUZZ_CHECK(whoami && whoami->user_id == userId->text);
  FUZZ_CHECK(whoami->device_id == (deviceId != nullptr ? deviceId->text : ""));
  FUZZ_CHECK(whoami->is_guest == (isGuest != nullptr && isGuest->boolean));
  FUZZ_CHECK(utf8::IsValid(whoami->user_id) && utf8::IsValid(whoami->device_id));
}

void CheckJoinedRooms(std::string_view body, const Result<json::Value>& parsed) {
  const auto joined = matrix::DecodeJoinedRoomsResponse(body);
  if (!CheckBody(joined, parsed, "joined rooms response")) {
    return;
  }
  Faults faults;
  std::vector<std::string> rooms;
  if (const json::Value* list = Expect(*parsed, "joined_rooms", Kind::kArray, faults)) {
    for (const json::Value& room : list->items) {
      if (room.kind == Kind::kString) {
        rooms.push_back(room.text);
      } else if (room.kind != Kind::kNull) {
        faults.WrongKind(room, "joined_rooms");
      }
    }
  }
  if (Refused(joined, faults)) {
    return;
  }
  FUZZ_CHECK(joined && joined->joined_rooms == rooms);
  for (const std::string& room : rooms) {
    FUZZ_CHECK(utf8::IsValid(room));
  }
}

// The level a number literal or a string stands for, or nullopt (a fault)
// when it is no integer of 64 bits; a string may also carry a "+", and any
// number of leading zeros, as the homeserver's own reading of it allows.
std::optional<matrix::PowerLevel> Level(const json::Value& number, Faults& faults) {
  const std::string& literal = number.text;
  const bool negative = !literal.empty() && literal[0] == '-';
  const bool plus = number.kind == Kind::kString && !literal.empty() && literal[0] == '+';
  std::string_view digits = std::string_view(literal).substr(negative || plus ? 1 : 0);
  bool integer = !digits.empty();
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  integer = integer && digits.size() <= 19;
  unsigned __int128 magnitude = 0;
  for (const char c : digits) {
    integer = integer && c >= '0' && c <= '9';
    magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
  }
  const unsigned __int128 limit = static_cast<unsigned __int128>(INT64_MAX) + (negative ? 1 : 0);
  if (!integer || magnitude > limit) {
    faults.NoLevel(number);
    return std::nullopt;
  }
  return negative ? static_cast<matrix::PowerLevel>(-static_cast<__int128>(magnitude))
                  : static_cast<matrix::PowerLevel>(magnitude);
}

std::map<std::string, matrix::PowerLevel> ExpectLevels(const json::Value& object,
                                                       std::string_view key, Faults& faults) {
  std::map<std::string, matrix::PowerLevel> levels;
  const json::Value* map = Expect(object, key, Kind::kObject, faults);
  if (map == nullptr) {
    return levels;
  }
  for (const json::Member& entry : map->members) {
    if (entry.value.kind == Kind::kNull) {
      continue;
    }
    if (entry.value.kind != Kind::kNumber && entry.value.kind != Kind::kString) {
      faults.WrongKind(entry.value, key);
    } else if (const std::optional<matrix::PowerLevel> level = Level(entry.value, faults)) {
      levels[entry.key] = *level;
    }
  }
  return levels;
}

matrix::PowerLevel ExpectDefault(const json::Value& object, std::string_view key, Faults& faults) {
  const json::Value* number = Listed(object, key);
  if (number != nullptr && number->kind != Kind::kNumber && number->kind != Kind::kString) {
    faults.WrongKind(*number, key);
    return 0;
  }
  if (number == nullptr) {
    return 0;
  }
  return Level(*number, faults).value_or(0);
}

void CheckLevelMap(const matrix::PowerLevelMap& decoded,
                   const std::map<std::string, matrix::PowerLevel>& expected,
                   matrix::PowerLevel fallback,
                   const std::function<matrix::PowerLevel(std::string_view)>& lookUp) {
  FUZZ_CHECK(decoded.size() == expected.size());
  for (const auto& [key, level] : expected) {
    const auto found = decoded.find(key);
    FUZZ_CHECK(found != decoded.end() && found->second == level);
    FUZZ_CHECK(lookUp(key) == level);
    FUZZ_CHECK(utf8::IsValid(key));
  }
  std::string absent = "@absent";
  while (expected.count(absent) != 0) {
    absent += '!';
  }
  FUZZ_CHECK(lookUp(absent) == fallback);
}

void CheckPowerLevels(std::string_view body, const Result<json::Value>& parsed) {
  const auto levels = matrix::DecodePowerLevels(body);
  if (!CheckBody(levels, parsed, "power levels response")) {
    return;
  }
  Faults faults;
  const auto users = ExpectLevels(*parsed, "users", faults);
  const matrix::PowerLevel usersDefault = ExpectDefault(*parsed, "users_default", faults);
  const auto events = ExpectLevels(*parsed, "events", faults);
  const matrix::PowerLevel eventsDefault = ExpectDefault(*parsed, "events_default", faults);
  if (Refused(levels, faults)) {
    return;
  }
  FUZZ_CHECK(levels.has_value());
  FUZZ_CHECK(levels->users_default == usersDefault && levels->events_default == eventsDefault);
  CheckLevelMap(levels->users, users, usersDefault,
                [&](std::string_view user) { return matrix::UserLevel(*levels, user); });
  CheckLevelMap(levels->events, events, eventsDefault,
                [&](std::string_view type) { return matrix::EventLevel(*levels, type); });
}

void CheckEncryption(std::string_view body, const Result<json::Value>& parsed) {
  const auto encryption = matrix::DecodeRoomEncryption(body);
  if (!CheckBody(encryption, parsed, "room encryption response")) {
    return;
  }
  Faults faults;
  const json::Value* algorithm = Expect(*parsed, "algorithm", Kind::kString, faults);
  if (Refused(encryption, faults)) {
    return;
  }
  FUZZ_CHECK(encryption && encryption->algorithm == (algorithm != nullptr ? algorithm->text : ""));
  FUZZ_CHECK(utf8::IsValid(encryption->algorithm));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as the answer's body.
  const auto parsed = json::Parse(input);
  CheckWhoami(input, parsed);
  CheckJoinedRooms(input, parsed);
  CheckPowerLevels(input, parsed);
  CheckEncryption(input, parsed);

  // The input as the names in well-formed answers, with a level made of its
  // first bytes.
  const std::string name = utf8::Sanitize(input);
  std::int64_t level = 0;
  for (std::size_t i = 0; i < size && i < 8; ++i) {
    level = static_cast<std::int64_t>(static_cast<std::uint64_t>(level) << 8U | data[i]);
  }
  const std::string literal = std::to_string(level);
  const auto whoami = matrix::DecodeWhoamiResponse(json::ObjectWriter()
                                                       .String("user_id", input)
                                                       .String("device_id", input)
                                                       .Raw("is_guest", "true")
                                                       .Finish());
  FUZZ_CHECK(whoami.has_value() == !name.empty());
  if (whoami) {
    FUZZ_CHECK(whoami->user_id == name && whoami->device_id == name && whoami->is_guest);
  }
  const std::string quoted = json::Quoted(input);
  const auto joined = matrix::DecodeJoinedRoomsResponse(
      json::ObjectWriter().Raw("joined_rooms", "[" + quoted + ",null," + quoted + "]").Finish());
  FUZZ_CHECK(joined && joined->joined_rooms == std::vector<std::string>({name, name}));
  const auto levels =
      matrix::DecodePowerLevels(json::ObjectWriter()
                                    .Raw("users", "{" + quoted + ":" + literal + "}")
                                    .Raw("users_default", "-1")
                                    .Raw("events", "{" + quoted + ":null}")
                                    .Raw("events_default", literal)
                                    .Finish());
  FUZZ_CHECK(levels && matrix::UserLevel(*levels, name) == level);
  FUZZ_CHECK(matrix::UserLevel(*levels, name + "x") == -1);
  FUZZ_CHECK(matrix::EventLevel(*levels, name) == level);
  if (level != 0) {
    // Four more digits: within 64 bits only for the smaller levels.
    const auto scaled = matrix::DecodePowerLevels(
        json::ObjectWriter().Raw("users_default", literal + "0000").Finish());
    const std::int64_t limit = INT64_MAX / 10000;
    FUZZ_CHECK(scaled.has_value() == (level >= -limit && level <= limit));
    if (scaled) {
      FUZZ_CHECK(scaled->users_default == level * 10000);
    }
  }
  const auto encryption =
      matrix::DecodeRoomEncryption(json::ObjectWriter().String("algorithm", input).Finish());
  FUZZ_CHECK(encryption && encryption->algorithm == name);
  return 0;
}
