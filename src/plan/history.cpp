/*
 * Recognises the account's plan messages in a room's history and answers what follows from them:
 * which plan is today's latest, whether it equals a new one, and which plans have expired.
 * PlanMessageStamp is the gate for the searches: an event without a valid stamp is skipped. The
 * searches go by the date in that stamp, while BeforeDay goes by the server's send time.
 * FindTodaysPlans feeds LatestPlanIsWhole and supplies the pointers that SamePlan compares, so the
 * events must outlive its result.
 */
#include "plan/history.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "message/message_content.hpp"
#include "plan/message_text.hpp"

namespace vertretungsbot::plan {
namespace {

constexpr std::size_t kStampSize = 19;  // "dd.mm.yyyy HH:MM:SS"

std::tm LocalTm(std::time_t time) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) {
    local = std::tm{};  // beyond the calendar: day 0 of year 1900, before every real day
  }
  return local;
}

// Expects digits alone and does no checking: PlanMessageStamp passes at most four, after
// EndsInTimestamp has tested them, so the value cannot overflow.
int Number(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

LocalDate LocalDateOf(std::time_t time) {
  const std::tm local = LocalTm(time);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LocalDate LocalDateOfEvent(const HistoryEvent& event) {
  // Floor division: a time before 1970 stays on its own day.
  std::int64_t seconds = event.originServerTs / 1000;
  // Division truncates toward zero: -1 ms gives second 0 with remainder -1, and the step down
  // makes it second -1. For -1000 ms the remainder is 0 and second -1 already stands.
  if (event.originServerTs % 1000 < 0) {
    --seconds;
  }
  return LocalDateOf(static_cast<std::time_t>(seconds));
}

std::string LocalTimeOfDay(std::time_t time) {
  const std::tm local = LocalTm(time);
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

std::optional<PlanStamp> PlanMessageStamp(const HistoryEvent& event, std::string_view userId) {
  if (event.redacted || event.type != message::kMessageEventType || event.sender != userId ||
      !BeginsWithPlanHeading(event.formattedBody) || !EndsInTimestamp(event.body)) {
    return std::nullopt;
  }
  // The EndsInTimestamp test above must come first: in a body of under 19 bytes this subtraction
  // would wrap around. In "21.12.2026 07:30:09" the year starts at offset 6, the month at 3, the
  // day at 0 and the time at 11.
  const std::string_view text = std::string_view(event.body).substr(event.body.size() - kStampSize);
  const LocalDate date{Number(text.substr(6, 4)), Number(text.substr(3, 2)),
                       Number(text.substr(0, 2))};
  const std::chrono::year_month_day calendar{std::chrono::year{date.year},
                                             std::chrono::month{static_cast<unsigned>(date.month)},
                                             std::chrono::day{static_cast<unsigned>(date.day)}};
  // EndsInTimestamp checks digits and separators, not values, so "32.12.2026" gets this far and is
  // turned away here.
  if (!calendar.ok()) {
    return std::nullopt;  // no stamp that the tool writes
  }
  return PlanStamp{date, std::string(text.substr(11)), std::string(text)};
}

void KeepOnlyWhatRecognises(HistoryEvent& event) {
  // The longest heading with the longest label that a plan of 32-bit counts
  // can carry, and its end.
  constexpr std::size_t kHeadingBytes = 128;
  // The cut may split a UTF-8 character, which does not matter because recognition compares just
  // the bytes at the beginning.
  if (event.formattedBody.size() > kHeadingBytes) {
    event.formattedBody.resize(kHeadingBytes);
    event.formattedBody.shrink_to_fit();
  }
  if (event.body.size() > kStampSize) {
    event.body.erase(0, event.body.size() - kStampSize);
    event.body.shrink_to_fit();
  }
}

// Uses the send time because events that are no plans carry no stamp, yet they too can show that
// the reading has gone back far enough.
bool BeforeDay(const HistoryEvent& event, LocalDate today) {
  return LocalDateOfEvent(event) < today;
}

TodaysPlans FindTodaysPlans(std::span<const HistoryEvent> newestFirst, std::string_view userId,
                            LocalDate today) {
  TodaysPlans plans;
  std::string latestStamp;
  bool inParts = false;
  for (const HistoryEvent& event : newestFirst) {
    const std::optional<PlanStamp> stamp = PlanMessageStamp(event, userId);
    // Goes on instead of stopping: other messages and other senders' plans may lie between the
    // parts of one plan.
    if (!stamp || stamp->date != today) {
      continue;
    }
    plans.eventIds.push_back(event.eventId);
    // The first match is the newest plan message. It fixes the stamp and whether parts are
    // collected; a later match joins `latest` only as a part with that same stamp.
    if (plans.latest.empty()) {
      latestStamp = stamp->text;
      plans.latestTime = stamp->time;
      plans.latest.push_back(&event);
      inParts = IsPart(event);
    } else if (inParts && stamp->text == latestStamp && IsPart(event)) {
      plans.latest.push_back(&event);
    }
  }
  // Collected newest first; SamePlan compares by index with the order of posting, so the oldest
  // has to be in front.
  std::reverse(plans.latest.begin(), plans.latest.end());
  return plans;
}

// The front is the oldest message found. If it is a part but not number 1, earlier parts are still
// to be read.
bool LatestPlanIsWhole(const TodaysPlans& plans) {
  return !plans.latest.empty() &&
         (!IsPart(*plans.latest.front()) || HasFirstPartLabel(plans.latest.front()->formattedBody));
}

bool SamePlan(std::span<const HistoryEvent* const> earlier,
              std::span<const std::string> wouldPost) {
  // An empty earlier plan equals nothing, not even an empty `wouldPost`. The equal sizes also keep
  // the index below within both spans.
  if (earlier.empty() || earlier.size() != wouldPost.size()) {
    return false;
  }
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    if (WithoutStampAndLabel(earlier[i]->formattedBody) != WithoutStampAndLabel(wouldPost[i])) {
      return false;
    }
  }
  return true;
}

bool IsPart(const HistoryEvent& event) { return HasPartLabel(event.formattedBody); }

// Subtracts calendar dates as day counts, so a day of 23 or 25 hours at a clock change still
// counts as one. Both dates need a real month; those from PlanMessageStamp have passed the
// calendar check.
int DaysBetween(LocalDate from, LocalDate to) {
  const auto days = [](LocalDate date) {
    return std::chrono::sys_days(std::chrono::year{date.year} /
                                 std::chrono::month{static_cast<unsigned>(date.month)} /
                                 std::chrono::day{static_cast<unsigned>(date.day)});
  };
  return static_cast<int>((days(to) - days(from)).count());
}

std::vector<std::string> ExpiredPlans(std::span<const HistoryEvent> newestFirst,
                                      std::string_view userId, LocalDate today, int keepDays,
                                      std::size_t limit) {
  std::vector<std::string> expired;
  for (const HistoryEvent& event : newestFirst) {
    // Tested before an event is looked at, so a limit of 0 gives an empty list.
    if (expired.size() == limit) {
      break;
    }
    const std::optional<PlanStamp> stamp = PlanMessageStamp(event, userId);
    if (stamp && DaysBetween(stamp->date, today) > keepDays) {
      expired.push_back(event.eventId);
    }
  }
  return expired;
}

}  // namespace vertretungsbot::plan
