#include <cstddef>
#include <string>

#include "config/config.hpp"
#include "config/value_names.hpp"

namespace vertretungsbot::config {
namespace {

constexpr NamedValue<Updates> kUpdatesNames[] = {
    {"always", Updates::kAlways},
    {"changed", Updates::kChanged},
    {"replace", Updates::kReplace},
};

}  // namespace

std::optional<Updates> ParseUpdates(std::string_view text) {
  return ValueNamed<Updates>(kUpdatesNames, text);
}

std::string_view UpdatesName(Updates updates) { return NameOf<Updates>(kUpdatesNames, updates); }

std::optional<int> ParseKeepDays(std::string_view text) {
  const std::optional<long> days = ParseDecimal(text);
  if (!days || *days < 1 || *days > kMaxKeepDays) {
    return std::nullopt;
  }
  return static_cast<int>(*days);
}

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

}  // namespace

std::optional<std::string> ParseRoomId(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (!text.starts_with('!') || colon == std::string_view::npos || colon == 1 ||
      colon + 1 == text.size()) {
    return std::nullopt;
  }
  for (const char c : text) {
    if (IsBlankOrControl(c)) {
      return std::nullopt;
    }
  }
  return std::string(text);
}

std::optional<std::string> ParseClassName(std::string_view text) {
  if (text.empty() || IsBlankOrControl(text.front()) || IsBlankOrControl(text.back()) ||
      text.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(text);
}

std::string ClassRoomProblem(const Bot& bot) {
  const ClassRoom& room = bot.Rooms.back();
  const std::string item = "rooms item " + std::to_string(bot.Rooms.size());
  if (room.RoomId.empty()) {
    return item + " has no room_id";
  }
  const std::string named = item + " (\"" + room.RoomId + "\")";
  if (room.Classes.empty()) {
    return named + " has no classes";
  }
  for (std::size_t earlier = 0; earlier + 1 < bot.Rooms.size(); ++earlier) {
    if (bot.Rooms[earlier].RoomId == room.RoomId) {
      return named + " names the room of rooms item " + std::to_string(earlier + 1) +
             " again: give each room one item";
    }
  }
  return {};
}

std::string ClassRoomSettledProblem(const Bot& bot, std::size_t item) {
  const ClassRoom& room = bot.Rooms[item];
  if (room.RoomId != bot.RoomId) {
    return {};
  }
  return "rooms item " + std::to_string(item + 1) + " (\"" + room.RoomId +
         "\") names the room of room_id, which receives the whole plan: give its classes a "
         "room of their own";
}

}  // namespace vertretungsbot::config
