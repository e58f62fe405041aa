#include "app/send_message.hpp"

#include <ctime>
#include <string>

#include "bot/message_text.hpp"
#include "bot/plan_argument.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "config/config.hpp"
#include "content/message_content.hpp"
#include "homeserver/client.hpp"

namespace vertretungsbot::app {
namespace {

constexpr std::string_view kEmptyDay = "-";
constexpr std::string_view kEventType = "m.room.message";

Result<bot::Day> DecodeDay(std::string_view argument) {
  if (argument == kEmptyDay) {
    return bot::Day{};
  }
  return bot::Base64DecodeAndUnmarshal(argument);
}

// The JSON text of the message event for the two plan arguments. The
// decoded entries are gone before the content is built, so that the largest
// plans do not hold every stage of the message at once.
Result<std::string> EventContent(std::string_view today, std::string_view nextDay) {
  std::string msg;
  {
    Result<bot::Day> todayRepresentation = DecodeDay(today);
    if (!todayRepresentation) {
      return tl::unexpected(todayRepresentation.error());
    }
    Result<bot::Day> nextDayRepresentation = DecodeDay(nextDay);
    if (!nextDayRepresentation) {
      return tl::unexpected(nextDayRepresentation.error());
    }
    const std::time_t composedAt = std::time(nullptr);
    msg = bot::ComposeMessageText(*todayRepresentation, *nextDayRepresentation, composedAt);
  }
  const content::MessageContent botmsg = content::BuildMessageContent(msg);
  return content::ToJson(botmsg);
}

// Everything between the login and the logout: decode, compose, build, send.
Result<void> PostPlan(homeserver::HomeserverClient& client, std::string_view today,
                      std::string_view nextDay, std::string_view roomId) {
  const Result<std::string> content = EventContent(today, nextDay);
  if (!content) {
    return tl::unexpected(content.error());
  }
  auto sent = client.SendRoomEvent(roomId, kEventType, *content);
  if (!sent) {
    return Fail(sent.error().Text());
  }
  return {};
}

}  // namespace

int SendMessage(std::string_view today, std::string_view nextDay,
                const homeserver::Timeouts& timeouts) {
  const config::Bot& bot = config::Cfg.Bot;

  auto client = homeserver::CreateClient(bot.HomeserverUrl, timeouts);
  if (!client) {
    LogLine(client.error().Text());
    return 1;
  }
  auto login = (*client)->LoginWithPassword(bot.User, bot.Password);
  if (!login) {
    LogLine(login.error().Text());
    return 1;
  }

  const Result<void> posted = PostPlan(**client, today, nextDay, bot.RoomId);
  if (!posted) {
    LogLine(posted.error().Text());
  }
  // The session is closed whatever happened after the login, so that no run
  // leaves a live token and a device behind on the homeserver.
  if ((*client)->HasAccessToken()) {
    auto loggedOut = (*client)->Logout();
    if (!loggedOut) {
      LogLine("failed to log out: " + loggedOut.error().Text());
    }
  }
  return posted ? 0 : 1;
}

}  // namespace vertretungsbot::app
