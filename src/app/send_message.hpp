#pragma once

#include <string_view>

#include "config/config.hpp"
#include "homeserver/timeouts.hpp"

namespace vertretungsbot::app {

// Runs one delivery with `bot`'s settings: create the client, log in, decode
// both days, compose, build the content, send, log out. Writes the one line of
// a failed step itself, and "failed to log out: ..." when the logout fails;
// returns the exit status (0 sent, 1 failed).
int SendMessage(const config::Bot& bot, std::string_view today, std::string_view nextDay,
                const homeserver::Timeouts& timeouts);

}  // namespace vertretungsbot::app
