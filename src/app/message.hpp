#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "bot/representation.hpp"
#include "common/result.hpp"
#include "content/message_content.hpp"

namespace vertretungsbot::app {

// The steps from the two plan arguments to the event content, shared by the
// run and by --preview so that the two cannot drift apart.

// One plan argument as a day's entries: "-" is a day without entries, any
// other text is decoded. Fails with Base64DecodeAndUnmarshal's error.
Result<bot::Day> DecodeDay(std::string_view argument);

// The HTML message for the two plan arguments, stamped with the current time
// once both are decoded. Fails with the first failed day's error, today's
// before the next day's.
Result<std::string> ComposeMessage(std::string_view today, std::string_view nextDay);

// A composed message and the time of composition that its stamp shows.
struct StampedMessage {
  std::string msg;
  std::time_t composedAt = 0;
};

// ComposeMessage with its time of composition, for a plan that is composed
// again in parts under the same stamp. Fails as ComposeMessage does.
Result<StampedMessage> ComposeStampedMessage(std::string_view today, std::string_view nextDay);

// The content of the message event for the HTML message `msg`.
content::MessageContent MessageEventContent(std::string_view msg);

// The same as the JSON text that the send carries.
std::string EventContent(std::string_view msg);

}  // namespace vertretungsbot::app
