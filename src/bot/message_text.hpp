#pragma once

#include <ctime>
#include <string>

#include "bot/representation.hpp"

namespace vertretungsbot::bot {

// The German HTML message for both days, stamped "dd.mm.yyyy HH:MM:SS" with
// `composedAt` in the local time zone. Values go in unescaped.
std::string ComposeMessageText(const Day& todayRepresentation, const Day& nextDayRepresentation,
                               std::time_t composedAt);

}  // namespace vertretungsbot::bot
