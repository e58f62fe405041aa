#pragma once

#include <string_view>

#include "homeserver/timeouts.hpp"

namespace vertretungsbot::app {

// Runs one delivery: create the client, log in, decode both days, compose,
// build the content, send, log out. Writes the one fatal line of a failed step
// itself and returns the exit status (0 sent, 1 failed).
int SendMessage(std::string_view today, std::string_view nextDay,
                const homeserver::Timeouts& timeouts);

}  // namespace vertretungsbot::app
