#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vertretungsbot::plan {

// The account's plans as the room's history shows them: which messages are
// the tool's plans, the latest plan of today, and which to redact. Pure
// functions over events that the caller read, newest first.

// One event of the room as the history reads it.
struct HistoryEvent {
  std::string eventId;
  std::string type;
  std::string sender;
  std::int64_t originServerTs = 0;  // milliseconds since the epoch
  std::string body;
  std::string formattedBody;
  bool redacted = false;
};

// A calendar date in the local time zone.
struct LocalDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  bool operator==(const LocalDate&) const = default;
  bool operator<(const LocalDate& other) const {
    return std::tie(year, month, day) < std::tie(other.year, other.month, other.day);
  }
};

// The local date of `time`.
LocalDate LocalDateOf(std::time_t time);

// The local date of an event's origin_server_ts.
LocalDate LocalDateOfEvent(const HistoryEvent& event);

// The stamp of one of the tool's plan messages.
struct PlanStamp {
  LocalDate date;
  std::string time;  // "HH:MM:SS"
  std::string text;  // "dd.mm.yyyy HH:MM:SS", as the message shows it
};

// The stamp of `event` when it is one of `userId`'s plan messages: an
// m.room.message of that sender, not redacted, whose formatted body begins
// with a plan heading and whose body ends in a stamp. nullopt otherwise.
std::optional<PlanStamp> PlanMessageStamp(const HistoryEvent& event, std::string_view userId);

// Drops what PlanMessageStamp does not look at: all but the beginning of the
// formatted body and the stamp at the end of the body. For events that are
// only to be recognised, not compared, so that a long history stays small.
void KeepOnlyWhatRecognises(HistoryEvent& event);

// The "HH:MM:SS" of a time in the local time zone, as the stamps show it.
std::string LocalTimeOfDay(std::time_t time);

// Whether reading back may stop after this event: it was sent on a local day
// before `today`, so everything older was too.
bool BeforeDay(const HistoryEvent& event, LocalDate today);

// The account's plans of one day as the history shows them.
struct TodaysPlans {
  // The messages of the latest plan, oldest first (its parts in the order
  // they were posted); empty when there is no plan of that day.
  std::vector<const HistoryEvent*> latest;
  std::string latestTime;  // the latest plan's "HH:MM:SS"
  // Every plan message of the day, the latest plan's included, newest first.
  std::vector<std::string> eventIds;
};

// The plans of `userId` stamped with the date `today` among `newestFirst`.
// The latest plan is the newest plan message, or when that is a part, the
// parts that share its stamp (two runs may post within one second).
// The pointers point into `newestFirst`.
TodaysPlans FindTodaysPlans(std::span<const HistoryEvent> newestFirst, std::string_view userId,
                            LocalDate today);

// Whether `plans.latest` is the latest plan whole, so that older messages
// cannot change it: one message, or its parts from the first on (the parts
// of one run are posted in order, so the later ones are newer).
bool LatestPlanIsWhole(const TodaysPlans& plans);

// Whether the earlier plan (its formatted bodies, oldest first) is the plan
// that a run would post as `wouldPost` (the formatted bodies of its messages,
// in the order it posts them), stamps and part labels set aside.
bool SamePlan(std::span<const HistoryEvent* const> earlier, std::span<const std::string> wouldPost);

// Whether a plan message is one of the parts of a plan too large for one.
bool IsPart(const HistoryEvent& event);

// Whole days from `from` to `to` (negative when `to` is earlier).
int DaysBetween(LocalDate from, LocalDate to);

// The IDs of `userId`'s plan messages among `newestFirst` whose stamp's date
// is more than `keepDays` days before `today`, newest first, at most `limit`.
// Redacted messages are passed over.
std::vector<std::string> ExpiredPlans(std::span<const HistoryEvent> newestFirst,
                                      std::string_view userId, LocalDate today, int keepDays,
                                      std::size_t limit);

}  // namespace vertretungsbot::plan
