#include "app/send_message.hpp"

#include <ctime>
#include <memory>
#include <string>

#include "bot/message_text.hpp"
#include "bot/plan_argument.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "content/message_content.hpp"
#include "homeserver/client.hpp"

namespace vertretungsbot::app {
namespace {

using homeserver::HomeserverClient;

constexpr std::string_view kEmptyDay = "-";
constexpr std::string_view kEventType = "m.room.message";

constexpr int kSentStatus = 0;
constexpr int kFailedStatus = 1;

// An exchange with the homeserver as a step of the run: its failure as the
// text the log shows; its answer is not needed.
template <typename Answer>
Result<void> Exchanged(const tl::expected<Answer, homeserver::RequestFailure>& outcome) {
  if (!outcome) {
    return Fail(outcome.error().Text());
  }
  return {};
}

// Writes the one line of a failed run and gives its exit status.
int Failed(const Error& error) {
  LogLine(error.Text());
  return kFailedStatus;
}

Result<void> LogIn(HomeserverClient& client, const config::Bot& bot) {
  return Exchanged(client.LoginWithPassword(bot.User, bot.Password));
}

Result<bot::Day> DecodeDay(std::string_view argument) {
  if (argument == kEmptyDay) {
    return bot::Day{};
  }
  return bot::Base64DecodeAndUnmarshal(argument);
}

// The HTML message for the two plan arguments, stamped once both are
// decoded. The decoded entries are gone before the content is built, so that
// the largest plans do not hold every stage of the message at once.
Result<std::string> ComposeMessage(std::string_view today, std::string_view nextDay) {
  bot::Day todayRepresentation;
  VB_TRY_ASSIGN(todayRepresentation, DecodeDay(today));
  bot::Day nextDayRepresentation;
  VB_TRY_ASSIGN(nextDayRepresentation, DecodeDay(nextDay));
  const std::time_t composedAt = std::time(nullptr);
  return bot::ComposeMessageText(todayRepresentation, nextDayRepresentation, composedAt);
}

// The JSON text of the message event's content.
std::string EventContent(std::string_view msg) {
  const content::MessageContent botmsg = content::BuildMessageContent(msg);
  return content::ToJson(botmsg);
}

Result<void> Send(HomeserverClient& client, std::string_view roomId, std::string_view content) {
  return Exchanged(client.SendRoomEvent(roomId, kEventType, content));
}

// Everything between the login and the logout: decode, compose, build, send.
Result<void> PostPlan(HomeserverClient& client, std::string_view roomId, std::string_view today,
                      std::string_view nextDay) {
  std::string msg;
  VB_TRY_ASSIGN(msg, ComposeMessage(today, nextDay));
  return Send(client, roomId, EventContent(msg));
}

// Closes the session, so that no run leaves a live token and a device behind
// on the homeserver; a failure is logged and changes nothing else.
void LogOut(HomeserverClient& client) {
  if (!client.HasAccessToken()) {
    return;
  }
  if (const Result<void> loggedOut = Exchanged(client.Logout()); !loggedOut) {
    LogLine("failed to log out: " + loggedOut.error().Text());
  }
}

}  // namespace

int SendMessage(const config::Bot& bot, std::string_view today, std::string_view nextDay,
                const homeserver::Timeouts& timeouts) {
  const Result<std::unique_ptr<HomeserverClient>> created =
      homeserver::CreateClient(bot.HomeserverUrl, timeouts);
  if (!created) {
    return Failed(created.error());
  }
  HomeserverClient& client = **created;
  if (const Result<void> loggedIn = LogIn(client, bot); !loggedIn) {
    return Failed(loggedIn.error());
  }
  const Result<void> posted = PostPlan(client, bot.RoomId, today, nextDay);
  if (!posted) {
    LogLine(posted.error().Text());
  }
  LogOut(client);
  return posted ? kSentStatus : kFailedStatus;
}

}  // namespace vertretungsbot::app
