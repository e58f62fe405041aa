#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/import_settings.hpp"
#include "config/post_plan_settings.hpp"

namespace vertretungsbot::config {

// What a run does when it has posted today already.
enum class Updates {
  kAlways,   // "always": post every time
  kChanged,  // "changed": post only when the plan differs from today's last one
  kReplace,  // "replace": as changed, then redact today's earlier plans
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

// The process-wide configuration: filled once by LoadConfig, then only read.
extern Config Cfg;

}  // namespace vertretungsbot::config
