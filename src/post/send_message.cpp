#include "post/send_message.hpp"

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "matrix/client.hpp"
#include "message/message_content.hpp"
#include "plan/classes.hpp"
#include "plan/entry_json.hpp"
#include "plan/history.hpp"
#include "plan/message_text.hpp"
#include "plan/parts.hpp"
#include "post/alert.hpp"
#include "post/room_history.hpp"
#include "post/session.hpp"

namespace vertretungsbot::post {
namespace {

using matrix::HomeserverClient;

constexpr long kTooLargeStatus = 413;
constexpr std::string_view kTooLargeErrcode = "M_TOO_LARGE";

// An exchange with the homeserver as a step of the run: its failure as the
// text the log shows; its answer is not needed.
template <typename Answer>
Result<void> Exchanged(const tl::expected<Answer, matrix::RequestFailure>& outcome) {
  if (!outcome) {
    return Fail(outcome.error().Text());
  }
  return {};
}

// Writes the one line of a failed run and gives its exit status.
int Failed(std::string_view text) {
  LogLine(text);
  return kFailedStatus;
}

Result<void> Send(HomeserverClient& client, std::string_view roomId, std::string_view content) {
  return Exchanged(client.SendRoomEvent(roomId, message::kMessageEventType, content));
}

// The homeserver refused the event for its size, with its M_TOO_LARGE or, in
// front of it, a reverse proxy's bare 413 page: nothing was posted.
bool RefusedAsTooLarge(const matrix::RequestFailure& failure) {
  return failure.kind == matrix::RequestFailure::Kind::kStatus &&
         failure.statusCode == kTooLargeStatus &&
         (!failure.matrixError || failure.matrixError->errcode == kTooLargeErrcode);
}

// The parts of the plan, decoded again, that fit the event limit in `roomId`;
// nullopt when it cannot be split. Fails as the decoding did before (it
// cannot, having done so once).
Result<std::optional<std::vector<message::MessageContent>>> SplitFor(
    const HomeserverClient& client, std::string_view roomId, const plan::PlanArguments& plan,
    std::time_t composedAt) {
  return plan::SplitPlan(plan, composedAt, plan::ContentBudget(roomId, client.UserId()));
}

// Posts the plan's parts in order. A part that fails ends the run: its failure
// is logged here, and the error says how many were posted.
Result<void> PostParts(HomeserverClient& client, std::string_view roomId,
                       const std::vector<message::MessageContent>& parts) {
  const std::string count = std::to_string(parts.size());
  for (std::size_t posted = 0; posted < parts.size(); ++posted) {
    if (const Result<void> sent = Send(client, roomId, message::ToJson(parts[posted])); !sent) {
      LogLine(sent.error().Text());
      return Fail("the plan was too large for one message: posted " + std::to_string(posted) +
                  " of " + count + " parts before the failure");
    }
  }
  LogLine("the plan was too large for one message and was posted in " + count + " parts");
  return {};
}

// The JSON text of the whole message's content, or nullopt when the content
// alone is larger than any homeserver accepts in one event. The content is
// gone when it returns, so that a heavy day does not hold it beside its parts.
std::optional<std::string> ContentWithinTheLimit(std::string msg) {
  const message::MessageContent content = message::BuildMessageContent(msg);
  msg = {};
  if (message::CanonicalJsonSize(content) > plan::kEventSizeLimit) {
    return std::nullopt;
  }
  return message::ToJson(content);
}

// The whole message's content as JSON once more, composed at `composedAt`.
Result<std::string> WholeContentJson(const plan::PlanArguments& plan, std::time_t composedAt) {
  plan::DecodedPlan decoded;
  VB_TRY_ASSIGN(decoded, plan::DecodePlan(plan));
  return message::ToJson(message::BuildMessageContent(plan::ComposeMessageText(
      decoded.todayRepresentation, decoded.nextDayRepresentation, composedAt)));
}

// Sends the composed plan: a content too large for any event goes to the
// parts at once; one within that size is sent whole first and split only when
// the homeserver refuses it for its size.
Result<void> SendPlan(HomeserverClient& client, std::string_view roomId,
                      const plan::PlanArguments& plan, plan::StampedMessage& composed) {
  std::optional<std::string> whole = ContentWithinTheLimit(std::exchange(composed.html, {}));
  std::optional<std::vector<message::MessageContent>> parts;
  if (!whole) {
    VB_TRY_ASSIGN(parts, SplitFor(client, roomId, plan, composed.composedAt));
    if (parts) {
      return PostParts(client, roomId, *parts);
    }
    // A plan that cannot be split is sent whole all the same, so that the
    // homeserver's refusal is the line logged, as for any refused send.
    VB_TRY_ASSIGN(whole, WholeContentJson(plan, composed.composedAt));
    return Send(client, roomId, *whole);
  }
  // The content is gone once sent: the parts are composed afresh.
  const auto sent =
      client.SendRoomEvent(roomId, message::kMessageEventType, std::exchange(*whole, {}));
  if (!sent && RefusedAsTooLarge(sent.error())) {
    VB_TRY_ASSIGN(parts, SplitFor(client, roomId, plan, composed.composedAt));
    if (!parts) {
      return Fail(sent.error().Text());
    }
    return PostParts(client, roomId, *parts);
  }
  return Exchanged(sent);
}

// Whether the latest plan of today is the one that `composed` would post:
// one message, or, when the latest came in parts, the same parts.
Result<bool> Unchanged(const HomeserverClient& client, std::string_view roomId,
                       const plan::TodaysPlans& earlier, const plan::PlanArguments& plan,
                       const plan::StampedMessage& composed) {
  if (earlier.latest.empty()) {
    return false;
  }
  std::vector<std::string> wouldPost;
  if (plan::IsPart(*earlier.latest.front())) {
    std::optional<std::vector<message::MessageContent>> parts;
    VB_TRY_ASSIGN(parts, plan::SplitPlan(plan, composed.composedAt,
                                         plan::ContentBudget(roomId, client.UserId())));
    for (message::MessageContent& part : parts.value_or(std::vector<message::MessageContent>{})) {
      wouldPost.push_back(std::move(part.formatted_body));
    }
  } else {
    wouldPost.push_back(message::FormattedBody(composed.html));
  }
  return plan::SamePlan(earlier.latest, wouldPost);
}

// What a run that got as far as posting did.
struct Posting {
  std::time_t composedAt = 0;
  std::optional<OwnHistory> history;  // the own messages read before, if any
  bool quiet = false;                 // nothing was posted for want of entries
};

constexpr std::string_view kQuietLine = "no entries for its classes: nothing posted";

Posting Quiet() {
  LogLine(kQuietLine);
  Posting quiet;
  quiet.quiet = true;
  return quiet;
}

// The plan into one room: decode, compose, build, with `updates` set compare
// with today's latest plan there, send, on a heavy day the plan again in
// parts, and with `updates: replace` redact today's earlier plans.
Result<Posting> PostPlan(HomeserverClient& client, const config::Room& room,
                         const plan::PlanArguments& plan, EmptyPlan empty) {
  const std::string_view roomId = room.RoomId;
  const bool quietUnlessTodaysPlan = empty == EmptyPlan::kQuietUnlessTodaysPlan;
  if (quietUnlessTodaysPlan && room.Updates == config::Updates::kAlways) {
    return Quiet();
  }
  plan::StampedMessage composed;
  VB_TRY_ASSIGN(composed, plan::ComposeStampedMessage(plan));
  EarlierPlans earlier;
  if (room.Updates != config::Updates::kAlways) {
    earlier = ReadEarlierPlans(client, roomId, plan::LocalDateOf(composed.composedAt));
    // Unread, the history cannot tell: the plan is posted, as the line says.
    if (quietUnlessTodaysPlan && earlier.history && earlier.today.latest.empty()) {
      return Quiet();
    }
    bool unchanged = false;
    VB_TRY_ASSIGN(unchanged, Unchanged(client, roomId, earlier.today, plan, composed));
    if (unchanged) {
      LogLine("the plan is unchanged since " + earlier.today.latestTime + ": nothing posted");
      return Posting{composed.composedAt, std::move(earlier.history)};
    }
    if (room.Updates == config::Updates::kReplace) {
      ReadAllOfToday(earlier, plan::LocalDateOf(composed.composedAt));
    }
  }
  VB_TRY(SendPlan(client, roomId, plan, composed));
  if (room.Updates == config::Updates::kReplace && earlier.history) {
    VB_TRY(RedactEarlierPlans(client, roomId, earlier.today.eventIds, composed.composedAt));
  }
  return Posting{composed.composedAt, std::move(earlier.history)};
}

}  // namespace

Result<void> Deliver(HomeserverClient& client, const config::Room& room,
                     const plan::PlanArguments& plan, EmptyPlan empty) {
  Posting posting;
  VB_TRY_ASSIGN(posting, PostPlan(client, room, plan, empty));
  // A quiet room is left as it is: its expired plans go with its next post.
  if (room.KeepDays > 0 && !posting.quiet) {
    VB_TRY(RedactExpiredPlans(client, room.RoomId, std::move(posting.history),
                              plan::LocalDateOf(posting.composedAt), room.KeepDays));
  }
  return {};
}

ClassPlan ClassPlanOf(const plan::DecodedPlan& plan, std::span<const std::string> classes) {
  const plan::Day today = plan::EntriesOfClasses(plan.todayRepresentation, classes);
  const plan::Day nextDay = plan::EntriesOfClasses(plan.nextDayRepresentation, classes);
  return {today.empty() ? "-" : plan::PlanFileText(today),
          nextDay.empty() ? "-" : plan::PlanFileText(nextDay), today.size() + nextDay.size()};
}

Result<void> DeliverClasses(HomeserverClient& client, const config::Room& room,
                            const plan::DecodedPlan& plan) {
  const ClassPlan classPlan = ClassPlanOf(plan, room.Classes);
  return Deliver(client, room, classPlan.Arguments(),
                 classPlan.entries == 0 ? EmptyPlan::kQuietUnlessTodaysPlan : EmptyPlan::kPosted);
}

std::string RoomLinePrefix(const config::Room& room) { return "room " + room.RoomId + ": "; }

int SendMessage(const config::Account& account, std::span<const config::Room> rooms,
                const plan::PlanArguments& plan, const http::Timeouts& timeouts) {
  if (rooms.size() == 1 && rooms.front().Classes.empty()) {
    return SendMessage(account, rooms.front(), plan, timeouts);
  }
  return RunSession(
      account, timeouts,
      {.notCreated = [](const Error& error) { return Failed(error.Text()); },
       .notSignedIn = [](const matrix::RequestFailure& failure) { return Failed(failure.Text()); },
       .signedIn =
           [&](HomeserverClient& client) {
             // An event per room and more: the waits for the homeserver's
             // rate limit may take longer than for one room.
             client.LetRateLimitBoundGrow();
             const Result<plan::DecodedPlan> decoded = plan::DecodePlan(plan);
             if (!decoded) {
               const int status = Failed(decoded.error().Text());
               const std::string lines[] = {decoded.error().Text()};
               TellAlertRoom(client, account, "vertretungsbot", lines);
               return status;
             }
             // The failure lines as the log shows them, each naming its room,
             // for one notice once every room has had its turn.
             std::vector<std::string> failures;
             for (const config::Room& room : rooms) {
               const ScopedLogPrefix prefix(RoomLinePrefix(room));
               const Result<void> posted = room.Classes.empty()
                                               ? Deliver(client, room, plan)
                                               : DeliverClasses(client, room, *decoded);
               if (!posted) {
                 Failed(posted.error().Text());
                 failures.push_back(RoomLinePrefix(room) + posted.error().Text());
               }
             }
             if (failures.empty()) {
               return kSucceededStatus;
             }
             TellAlertRoom(client, account, "vertretungsbot", failures);
             return kFailedStatus;
           }});
}

int SendMessage(const config::Account& account, const config::Room& room,
                const plan::PlanArguments& plan, const http::Timeouts& timeouts) {
  return RunSession(
      account, timeouts,
      {.notCreated = [](const Error& error) { return Failed(error.Text()); },
       .notSignedIn = [](const matrix::RequestFailure& failure) { return Failed(failure.Text()); },
       .signedIn =
           [&](HomeserverClient& client) {
             const Result<void> posted = Deliver(client, room, plan);
             if (posted) {
               return kSucceededStatus;
             }
             const int status = Failed(posted.error().Text());
             const std::string lines[] = {posted.error().Text()};
             TellAlertRoom(client, account, "vertretungsbot", lines);
             return status;
           }});
}

}  // namespace vertretungsbot::post
