#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/import_settings.hpp"
#include "config/post_plan_settings.hpp"

namespace vertretungsbot::config {

// What a run does when it has posted today already.
enum class Updates {
  kAlways,   // "always": post every time
  kChanged,  // "changed": post only when the plan differs from today's last one
  kReplace,  // "replace": as changed, then redact today's earlier plans
};

// A room that receives the entries of some classes only ("rooms" under "bot").
struct ClassRoom {
  std::string RoomId;                // "room_id": "!opaque:server"
  std::vector<std::string> Classes;  // "classes": class names, or prefixes ending in "*"

  bool operator==(const ClassRoom&) const = default;
};

// The bot's settings; every text may be empty.
struct Bot {
  std::string HomeserverUrl;  // "homeserver_url"
  std::string User;           // "user"
  std::string Password;       // "password"
  std::string RoomId;         // "room_id"
  // When not empty, the run signs in with it instead of the password and never
  // logs out, which would revoke it. Defaulted, so that a Bot of four texts
  // needs no fifth.
  std::string AccessToken = {};             // "access_token"
  enum Updates Updates = Updates::kAlways;  // "updates"
  int KeepDays = 0;  // "keep_days": plans older than this many days are redacted; 0 keeps them
  // "rooms": besides RoomId, which receives the whole plan, rooms that
  // receive the entries of their classes; each named once.
  std::vector<ClassRoom> Rooms = {};
  // "alert_room": where a failure after the sign-in is told as a notice;
  // empty: nowhere.
  std::string AlertRoom = {};
};

// The root of the configuration file.
struct Config {
  struct Bot Bot;                        // "bot"
  std::optional<ImportSettings> Import;  // "import"; nullopt when absent or null
  PostPlanSettings PostPlan;             // "post_plan"
};

// "always", "changed" or "replace"; nullopt for any other text.
std::optional<Updates> ParseUpdates(std::string_view text);
std::string_view UpdatesName(Updates updates);

inline constexpr int kMaxKeepDays = 36500;

// A whole number from 1 to kMaxKeepDays in decimal digits; nullopt otherwise.
std::optional<int> ParseKeepDays(std::string_view text);

// A Matrix room ID: "!", an opaque part, ":" and a server name, neither part
// empty and no blank or control character in it; nullopt otherwise.
std::optional<std::string> ParseRoomId(std::string_view text);

// A class name as a rooms item lists it: not empty, no comma (which
// separates the classes of an entry) and no blank or control character at
// either end; nullopt otherwise.
std::optional<std::string> ParseClassName(std::string_view text);

// The problem of the rooms item just read (the last of `bot.Rooms`): no
// room_id, no classes, or a room that an earlier item names; empty when
// there is none.
std::string ClassRoomProblem(const Bot& bot);

// The problem of rooms item `item` (from 0) once the whole file is read: it
// names the room of room_id, whose history holds the whole plan; empty when
// it does not.
std::string ClassRoomSettledProblem(const Bot& bot, std::size_t item);

// The process-wide configuration: filled once by LoadConfig, then only read.
extern Config Cfg;

}  // namespace vertretungsbot::config
