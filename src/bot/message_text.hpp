#pragma once

#include <ctime>
#include <span>
#include <string>

#include "bot/representation.hpp"

namespace vertretungsbot::bot {

// The German HTML message for both days, stamped "dd.mm.yyyy HH:MM:SS" with
// `composedAt` in the local time zone. Values go in unescaped.
std::string ComposeMessageText(const Day& todayRepresentation, const Day& nextDayRepresentation,
                               std::time_t composedAt);

// Which of the messages that carry one plan between them a message is.
struct PartLabel {
  int number;  // 1 for the first
  int count;
};

// " (Teil 2 von 3)": what the first heading of a part carries inside its bold.
std::string PartHeadingSuffix(PartLabel label);

// One of the messages that carry a plan too large for one: the message of
// ComposeMessageText for a share of the entries (at least one), its first
// heading ending in PartHeadingSuffix(label).
std::string ComposeMessagePart(std::span<const Representation> todayEntries,
                               std::span<const Representation> nextDayEntries,
                               std::time_t composedAt, PartLabel label);

}  // namespace vertretungsbot::bot
