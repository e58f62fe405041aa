#pragma once

#include <string>

namespace vertretungsbot::config {

// The bot's settings; every text may be empty.
struct Bot {
  std::string HomeserverUrl;  // "homeserver_url"
  std::string User;           // "user"
  std::string Password;       // "password"
  std::string RoomId;         // "room_id"
  // When not empty, the run signs in with it instead of the password and never
  // logs out, which would revoke it. Defaulted, so that a Bot of four texts
  // needs no fifth.
  std::string AccessToken = {};  // "access_token"
};

// The root of the configuration file.
struct Config {
  struct Bot Bot;  // "bot"
};

// The process-wide configuration: filled once by LoadConfig, then only read.
extern Config Cfg;

}  // namespace vertretungsbot::config
