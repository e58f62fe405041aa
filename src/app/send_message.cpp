#include "app/send_message.hpp"

#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/message.hpp"
#include "app/plan_parts.hpp"
#include "app/session.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "homeserver/client.hpp"

namespace vertretungsbot::app {
namespace {

using homeserver::HomeserverClient;

constexpr std::string_view kEventType = "m.room.message";
constexpr long kTooLargeStatus = 413;
constexpr std::string_view kTooLargeErrcode = "M_TOO_LARGE";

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

// With the configured access token, or else a password login.
Result<void> LogIn(HomeserverClient& client, const config::Bot& bot) {
  return Exchanged(SignIn(client, bot));
}

Result<void> Send(HomeserverClient& client, std::string_view roomId, std::string_view content) {
  return Exchanged(client.SendRoomEvent(roomId, kEventType, content));
}

// The homeserver refused the event for its size, with its M_TOO_LARGE or, in
// front of it, a reverse proxy's bare 413 page: nothing was posted.
bool RefusedAsTooLarge(const homeserver::RequestFailure& failure) {
  return failure.statusCode == kTooLargeStatus &&
         (!failure.matrixError || failure.matrixError->errcode == kTooLargeErrcode);
}

// The plan of the two arguments, decoded again, as the contents of the parts
// that fit the event limit in `roomId`; nullopt when it cannot be split.
// Fails as the decoding did before (it cannot, having done so once).
Result<std::optional<std::vector<content::MessageContent>>> SplitPlan(
    const HomeserverClient& client, std::string_view roomId, std::string_view today,
    std::string_view nextDay, std::time_t composedAt) {
  bot::Day todayRepresentation;
  VB_TRY_ASSIGN(todayRepresentation, DecodeDay(today));
  bot::Day nextDayRepresentation;
  VB_TRY_ASSIGN(nextDayRepresentation, DecodeDay(nextDay));
  return PlanParts(todayRepresentation, nextDayRepresentation, composedAt,
                   ContentBudget(roomId, client.UserId()));
}

// Posts the plan in parts after the homeserver refused it as one message
// (`refused`). Every part is built and measured before the first is sent; a
// plan that cannot be split fails with `refused`. A part that fails ends the
// run: its failure is logged here, and the error says how many were posted.
Result<void> PostInParts(HomeserverClient& client, std::string_view roomId, std::string_view today,
                         std::string_view nextDay, std::time_t composedAt,
                         const homeserver::RequestFailure& refused) {
  std::optional<std::vector<content::MessageContent>> parts;
  VB_TRY_ASSIGN(parts, SplitPlan(client, roomId, today, nextDay, composedAt));
  if (!parts) {
    return Fail(refused.Text());
  }
  const std::string count = std::to_string(parts->size());
  for (std::size_t posted = 0; posted < parts->size(); ++posted) {
    if (const Result<void> sent = Send(client, roomId, content::ToJson((*parts)[posted])); !sent) {
      LogLine(sent.error().Text());
      return Fail("the plan was too large for one message: posted " + std::to_string(posted) +
                  " of " + count + " parts before the failure");
    }
  }
  LogLine("the plan was too large for one message and was posted in " + count + " parts");
  return {};
}

// Everything between the login and the logout: decode, compose, build, send,
// and on a heavy day, the plan again in parts.
Result<void> PostPlan(HomeserverClient& client, std::string_view roomId, std::string_view today,
                      std::string_view nextDay) {
  StampedMessage composed;
  VB_TRY_ASSIGN(composed, ComposeStampedMessage(today, nextDay));
  // The message is gone once sent: the parts are composed afresh.
  const auto sent =
      client.SendRoomEvent(roomId, kEventType, EventContent(std::exchange(composed.msg, {})));
  if (!sent && RefusedAsTooLarge(sent.error())) {
    return PostInParts(client, roomId, today, nextDay, composed.composedAt, sent.error());
  }
  return Exchanged(sent);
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
  SignOut(client, bot);
  return posted ? kSentStatus : kFailedStatus;
}

}  // namespace vertretungsbot::app
