#pragma once

#include <string>

#include "config/config.hpp"

namespace vertretungsbot::config {

// The two halves of the bot's settings as a run uses them: the account it
// signs in with, and the room it posts into. The file keeps them in one "bot"
// section; a run takes them apart, so that a session of one account can
// serve more than one room.

// Who the run signs in as, and where.
struct Account {
  std::string HomeserverUrl;  // "homeserver_url"
  std::string User;           // "user"
  std::string Password;       // "password"
  std::string AccessToken;    // "access_token"; when not empty, used instead of the password
  std::string AlertRoom;      // "alert_room": where a failure after the sign-in is told; or ""
};

// Where the plan goes, and what becomes of the plans posted there before.
struct Room {
  std::string RoomId;                       // "room_id"
  enum Updates Updates = Updates::kAlways;  // "updates"
  int KeepDays = 0;                         // "keep_days"; 0 keeps every plan
};

inline Account AccountOf(const Bot& bot) {
  return {bot.HomeserverUrl, bot.User, bot.Password, bot.AccessToken, bot.AlertRoom};
}

inline Room RoomOf(const Bot& bot) { return {bot.RoomId, bot.Updates, bot.KeepDays}; }

}  // namespace vertretungsbot::config
