#include "app/message.hpp"

#include <ctime>
#include <utility>

#include "bot/message_text.hpp"
#include "bot/plan_argument.hpp"

namespace vertretungsbot::app {
namespace {

constexpr std::string_view kEmptyDay = "-";

}  // namespace

Result<bot::Day> DecodeDay(std::string_view argument) {
  if (argument == kEmptyDay) {
    return bot::Day{};
  }
  return bot::Base64DecodeAndUnmarshal(argument);
}

// The decoded entries are gone before the content is built, so that the
// largest plans do not hold every stage of the message at once.
Result<StampedMessage> ComposeStampedMessage(std::string_view today, std::string_view nextDay) {
  bot::Day todayRepresentation;
  VB_TRY_ASSIGN(todayRepresentation, DecodeDay(today));
  bot::Day nextDayRepresentation;
  VB_TRY_ASSIGN(nextDayRepresentation, DecodeDay(nextDay));
  const std::time_t composedAt = std::time(nullptr);
  return StampedMessage{
      bot::ComposeMessageText(todayRepresentation, nextDayRepresentation, composedAt), composedAt};
}

Result<std::string> ComposeMessage(std::string_view today, std::string_view nextDay) {
  StampedMessage composed;
  VB_TRY_ASSIGN(composed, ComposeStampedMessage(today, nextDay));
  return std::move(composed.msg);
}

content::MessageContent MessageEventContent(std::string_view msg) {
  return content::BuildMessageContent(msg);
}

std::string EventContent(std::string_view msg) { return content::ToJson(MessageEventContent(msg)); }

}  // namespace vertretungsbot::app
