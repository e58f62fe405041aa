#pragma once

#include <string>
#include <vector>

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
  // A room of "rooms": the classes whose entries it receives. Empty: the
  // room receives the whole plan.
  std::vector<std::string> Classes = {};
};

inline Account AccountOf(const Bot& bot) {
  return {bot.HomeserverUrl, bot.User, bot.Password, bot.AccessToken, bot.AlertRoom};
}

inline Room RoomOf(const Bot& bot) { return {bot.RoomId, bot.Updates, bot.KeepDays}; }

// Every room a run posts into: RoomOf's first, then those of "rooms" in
// their order, each with the bot's updates and keep_days.
inline std::vector<Room> RoomsOf(const Bot& bot) {
  std::vector<Room> rooms{RoomOf(bot)};
  for (const ClassRoom& room : bot.Rooms) {
    rooms.push_back({room.RoomId, bot.Updates, bot.KeepDays, room.Classes});
  }
  return rooms;
}

}  // namespace vertretungsbot::config
