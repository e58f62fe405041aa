/*
 * Pages backwards through the messages that the bot's own account sent to a room, and redacts
 * plans that were replaced or are too old. An OwnHistory collects the pages and keeps its position
 * between calls: ReadEarlierPlans reads as far as today's latest plan needs, ReadAllOfToday
 * continues from there, and RedactExpiredPlans can go on with a history handed to it. A failure to
 * read today's plans is logged and leaves no earlier plans, while the redacting functions return
 * theirs as errors.
 */
#include "post/room_history.hpp"

#include <utility>

#include "common/log.hpp"
#include "matrix/requests.hpp"

namespace vertretungsbot::post {
namespace {

std::string Count(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

plan::HistoryEvent ToHistoryEvent(matrix::RoomEvent event) {
  return {std::move(event.event_id),
          std::move(event.type),
          std::move(event.sender),
          event.origin_server_ts,
          std::move(event.body),
          std::move(event.formatted_body),
          event.redacted};
}

// Redacts `eventIds` in order with `reason`; the count of those redacted
// before a failure, whose text is logged here.
std::size_t Redact(matrix::HomeserverClient& client, std::string_view roomId,
                   const std::vector<std::string>& eventIds, std::string_view reason) {
  std::size_t redacted = 0;
  for (const std::string& eventId : eventIds) {
    // Stops at the first failure, so the count also tells how many IDs at the front of the list
    // are done.
    if (const auto done = client.Redact(roomId, eventId, reason); !done) {
      LogLine(done.error().Text());
      break;
    }
    ++redacted;
  }
  return redacted;
}

}  // namespace

Result<OwnHistory> OwnHistory::Open(matrix::HomeserverClient& client, std::string_view roomId,
                                    plan::LocalDate today) {
  // The request for the user ID is spared when the client already knows it.
  if (!client.UserId().empty()) {
    return OwnHistory(client, roomId, client.UserId(), today);
  }
  const auto whoami = client.Whoami();
  if (!whoami) {
    return Fail(whoami.error().Text());
  }
  return OwnHistory(client, roomId, whoami->user_id, today);
}

Result<bool> OwnHistory::ReadPage() {
  // False means that there is nothing more to read, not that reading failed. The page limit holds
  // for the whole life of the history, so pages read for today count towards those read for
  // expiry.
  if (ended_ || pages_ == kExpiryPages) {
    return false;
  }
  const std::string filter = matrix::OwnMessagesFilter(userId_);
  auto page = client_->RoomMessages(roomId_, filter,
                                    next_ ? std::optional<std::string_view>(*next_) : std::nullopt,
                                    pages_ == 0 ? kFirstPageSize : kPageSize);
  if (!page) {
    return Fail(page.error().Text());
  }
  ++pages_;
  // Only a page without a next token is the last: a homeserver may filter
  // the events it fetched, so a short or even empty page can have more
  // behind it. A token that names the page just read (older homeservers
  // answered the end of the history so) would only bring it again.
  ended_ = !page->end || page->end == next_;
  next_ = std::move(page->end);
  events_.reserve(events_.size() + page->chunk.size());
  for (matrix::RoomEvent& event : page->chunk) {
    events_.push_back(ToHistoryEvent(std::move(event)));
    if (plan::BeforeDay(events_.back(), today_)) {
      plan::KeepOnlyWhatRecognises(events_.back());  // never compared, only recognised
    }
  }
  return true;
}

Result<void> OwnHistory::ReadToday(const std::function<bool(const OwnHistory&)>& enough) {
  // The last event is the oldest read so far; once it lies before today, today is complete. While
  // no event has arrived reading goes on, since an empty page can have more behind it. An empty
  // `enough` is skipped, which leaves the day's start, the page limit and the end of the history
  // as the bounds.
  while (pages_ < kTodayPages && (events_.empty() || !plan::BeforeDay(events_.back(), today_)) &&
         !(enough && enough(*this))) {
    bool read = false;
    VB_TRY_ASSIGN(read, ReadPage());
    if (!read) {
      break;
    }
  }
  return {};
}

Result<void> OwnHistory::ReadBackUntil(const std::function<bool(const OwnHistory&)>& enough) {
  // Asked before the first request, so events that an earlier call has read may already suffice.
  // Unlike ReadToday, this does not stop at the start of today.
  while (!enough(*this)) {
    bool read = false;
    VB_TRY_ASSIGN(read, ReadPage());
    if (!read) {
      break;
    }
  }
  return {};
}

EarlierPlans ReadEarlierPlans(matrix::HomeserverClient& client, std::string_view roomId,
                              plan::LocalDate today) {
  Result<OwnHistory> history = OwnHistory::Open(client, roomId, today);
  if (history) {
    // Older messages cannot change a latest plan read whole.
    const auto holdsLatestPlan = [today](const OwnHistory& read) {
      return plan::LatestPlanIsWhole(plan::FindTodaysPlans(read.Events(), read.UserId(), today));
    };
    if (Result<void> read = history->ReadToday(holdsLatestPlan); !read) {
      // A failed read replaces the history with its error, so the branch below handles it like a
      // failed opening and drops the pages read until then.
      history = tl::unexpected(read.error());
    }
  }
  if (!history) {
    LogLine(history.error().Text() + ": posting the plan anyway");
    return {};
  }
  EarlierPlans earlier;
  earlier.history = std::move(*history);
  // Searched only after the history has moved to its final place, because the result points into
  // its events.
  earlier.today =
      plan::FindTodaysPlans(earlier.history->Events(), earlier.history->UserId(), today);
  return earlier;
}

void ReadAllOfToday(EarlierPlans& earlier, plan::LocalDate today) {
  if (!earlier.history) {
    return;
  }
  // The pointers into the events would not survive their growth.
  earlier.today = {};
  // Without a predicate this reads on from the last page to the start of today, past the plan that
  // satisfied the earlier call.
  if (Result<void> read = earlier.history->ReadToday(); !read) {
    LogLine(read.error().Text() + ": posting the plan anyway");
    // Both members are now empty, as after a failure in ReadEarlierPlans.
    earlier.history.reset();
    return;
  }
  earlier.today =
      plan::FindTodaysPlans(earlier.history->Events(), earlier.history->UserId(), today);
}

Result<void> RedactEarlierPlans(matrix::HomeserverClient& client, std::string_view roomId,
                                const std::vector<std::string>& eventIds, std::time_t composedAt) {
  if (eventIds.empty()) {
    return {};
  }
  const std::size_t redacted = Redact(
      client, roomId, eventIds, "ersetzt durch den Plan von " + plan::LocalTimeOfDay(composedAt));
  // With three IDs and a failure at the second, this reports "redacted 1 of 3 earlier plan
  // messages"; the third is not tried.
  if (redacted < eventIds.size()) {
    return Fail("the new plan was posted; redacted " + std::to_string(redacted) + " of " +
                Count(eventIds.size(), "earlier plan message", "earlier plan messages") +
                " of today before the failure");
  }
  LogLine("redacted " + Count(redacted, "earlier plan message", "earlier plan messages") +
          " of today");
  return {};
}

Result<void> RedactExpiredPlans(matrix::HomeserverClient& client, std::string_view roomId,
                                std::optional<OwnHistory> history, plan::LocalDate today,
                                int keepDays) {
  const std::string days = std::to_string(keepDays);
  // `keepDays` must not be negative, as the cast would turn it into a huge count.
  const std::string older =
      "older than " + Count(static_cast<std::size_t>(keepDays), "day", "days");
  // Serves both as the test for having read enough and as the source of the final list, so the two
  // cannot disagree.
  const auto expired = [&](const OwnHistory& read) {
    return plan::ExpiredPlans(read.Events(), read.UserId(), today, keepDays, kExpiryRedactions);
  };
  // A history that was passed in is continued, which saves fetching its pages again; otherwise
  // reading starts at the newest message.
  if (!history) {
    Result<OwnHistory> opened = OwnHistory::Open(client, roomId, today);
    if (!opened) {
      return Fail(opened.error().Text() + ": no plan messages " + older + " redacted");
    }
    history = std::move(*opened);
  }
  if (Result<void> read = history->ReadBackUntil(
          [&](const OwnHistory& sofar) { return expired(sofar).size() == kExpiryRedactions; });
      !read) {
    // Expired plans found before the failed page are left in place too.
    return Fail(read.error().Text() + ": no plan messages " + older + " redacted");
  }
  const std::vector<std::string> eventIds = expired(*history);
  // Nothing expired is a success and leaves no log line.
  if (eventIds.empty()) {
    return {};
  }
  const std::size_t redacted = Redact(client, roomId, eventIds, "\u00e4lter als " + days + " Tage");
  const std::string what = Count(eventIds.size(), "plan message", "plan messages") + " " + older;
  if (redacted < eventIds.size()) {
    return Fail("redacted " + std::to_string(redacted) + " of " + what + " before the failure");
  }
  LogLine("redacted " + what);
  return {};
}

}  // namespace vertretungsbot::post
