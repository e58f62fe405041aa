/*
 * Tests the history functions on events built by the real composing code, so that a change of the
 * message format which the recognition does not follow shows up here. Plan and Part compose the
 * HTML, Posted wraps it in an event as the room would return it, and the tests hand lists of such
 * events, newest first, to the functions. Stamps and send times depend on the process's time zone,
 * which the fixture sets to Berlin; the helpers that make times must therefore run inside a
 * HistoryTest.
 */
#include "plan/history.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "message/message_content.hpp"
#include "plan/message_text.hpp"
#include "support/captured_output.hpp"

namespace vertretungsbot::plan {
namespace {

constexpr std::string_view kUser = "@schoolbot:localhost";

// Dates and times in Berlin time, the caller's zone put back afterwards.
class HistoryTest : public testing::Test {
 private:
  // As a member it is constructed before a test's body and destroyed after it, so the zone also
  // goes back when an assertion ends the test early.
  support::ScopedTimeZone berlin_{"Europe/Berlin"};
};

// A local time in Berlin (winter time, UTC+1).
std::time_t Berlin(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Leaves it to mktime to find out whether summer time applies. mktime reads the zone that the
  // fixture has set.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The two entries differ in every field, so plans made of one or the other cannot be equal by
// chance. The empty note of kOther covers a field without a value.
const Representation kEntry{"1", "5a", "Frau B", "Herr A", "Mathe", "A12", "Buch"};
const Representation kOther{"2", "6b", "Frau C", "Herr D", "Deutsch", "B1", ""};

// An event of `sender` that carries `html` as the tool posts it.
HistoryEvent Posted(const std::string& html, std::string_view sender = kUser,
                    std::time_t sentAt = 0) {
  const message::MessageContent content = message::BuildMessageContent(html);
  HistoryEvent event;
  // The ID follows from the HTML and the sender: different plans get IDs that tell them apart in
  // the expected lists, while the same plan sent twice by one account would share one.
  event.eventId = "$" + std::to_string(std::hash<std::string>{}(html + std::string(sender)));
  event.type = "m.room.message";
  event.sender = sender;
  // The server's time is in milliseconds, time_t here in seconds. Tests that look at the stamp
  // alone leave `sentAt` at 0.
  event.originServerTs = static_cast<std::int64_t>(sentAt) * 1000;
  event.body = content.body;
  event.formattedBody = content.formatted_body;
  return event;
}

std::string Plan(const Day& today, std::time_t at) { return ComposeMessageText(today, {}, at); }

std::string Part(const Representation& entry, std::time_t at, int number, int count) {
  // The array backs the span that ComposeMessagePart takes; the text comes back as a string of its
  // own, so the array may end with this function.
  const Representation entries[] = {entry};
  return ComposeMessagePart(entries, {}, at, {number, count});
}

// The rejected events are mostly copies of the accepted all-clear message with one property
// changed, so a failing case points to the condition that it breaks. Each case runs twice, on the
// full event and on its shortened copy.
TEST_F(HistoryTest, RecognisesTheToolsPlanMessagesOnly) {
  const std::time_t at = Berlin(2026, 12, 21, 7, 30, 9);
  const HistoryEvent allClear = Posted(Plan({}, at));
  HistoryEvent redacted = allClear;
  redacted.redacted = true;
  // A redacted event has lost its content, so the texts are emptied along with setting the flag.
  redacted.body.clear();
  redacted.formattedBody.clear();
  HistoryEvent notice = allClear;
  notice.type = "m.room.redaction";
  HistoryEvent edit = allClear;
  // The body keeps its valid stamp, so it is the heading, no longer at the very beginning, that
  // decides this case.
  edit.formattedBody = "* " + edit.formattedBody;
  HistoryEvent noStamp = allClear;
  // One more blank shifts the last 19 bytes by one, and digits and separators no longer fall on
  // their places.
  noStamp.body += " ";
  HistoryEvent impossibleDate = allClear;
  // The stamp begins 19 bytes before the end, with the day. "32.12.2026 07:30:09" still has the
  // right shape, so the calendar check has to refuse it.
  impossibleDate.body.replace(impossibleDate.body.size() - 19, 2, "32");
  // Begins with the same bytes as today's heading, but " ist frei" follows where a part label or
  // the closing tag must stand.
  HistoryEvent lookAlikeHeading = Posted("<b>\u26a0\ufe0f Vertretung - Heute ist frei</b><br>" +
                                         std::string("21.12.2026 07:30:09"));
  struct Case {
    const char* name;
    HistoryEvent event;
    std::string want;  // the stamp, or "none"
  };
  const Case cases[] = {
      {"all clear", allClear, "21.12.2026 07:30:09"},
      {"today's entries", Posted(Plan({kEntry}, at)), "21.12.2026 07:30:09"},
      {"next day's entries", Posted(ComposeMessageText({}, {kEntry}, at)), "21.12.2026 07:30:09"},
      {"a part", Posted(Part(kEntry, at, 2, 3)), "21.12.2026 07:30:09"},
      {"another sender", Posted(Plan({}, at), "@teacher:localhost"), "none"},
      {"redacted", redacted, "none"},
      {"not a message", notice, "none"},
      {"an edit", edit, "none"},
      {"body without stamp at its end", noStamp, "none"},
      {"impossible date", impossibleDate, "none"},
      {"heading that only begins alike", lookAlikeHeading, "none"},
      {"no plan", Posted("Guten Morgen<br>21.12.2026 07:30:09"), "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<PlanStamp> stamp = PlanMessageStamp(c.event, kUser);
    EXPECT_EQ(stamp ? stamp->text : "none", c.want);
    if (stamp) {
      EXPECT_EQ(stamp->time, "07:30:09");
      EXPECT_EQ(stamp->date, (LocalDate{2026, 12, 21}));
    }
    // What is kept of an older event recognises it the same way.
    HistoryEvent kept = c.event;
    // Works on a copy because the shortening changes the event in place.
    KeepOnlyWhatRecognises(kept);
    EXPECT_LE(kept.formattedBody.size(), 128U);
    EXPECT_LE(kept.body.size(), 19U);
    const std::optional<PlanStamp> keptStamp = PlanMessageStamp(kept, kUser);
    EXPECT_EQ(keptStamp ? keptStamp->text : "none", c.want);
  }
}

TEST_F(HistoryTest, TheLatestPlanOfTodayIsAllPartsOfTheNewestStamp) {
  const LocalDate today{2026, 12, 21};
  const std::time_t first = Berlin(2026, 12, 21, 7, 0, 0);
  const std::time_t second = Berlin(2026, 12, 21, 9, 10, 0);
  const std::time_t yesterday = Berlin(2026, 12, 20, 15, 0, 0);
  // Newest first, as the history is read.
  const std::vector<HistoryEvent> events = {
      Posted("Bitte beachten", kUser, second),
      Posted(Plan({}, second), "@teacher:localhost", second),
      Posted(Part(kOther, second, 2, 2), kUser, second),
      Posted(Part(kEntry, second, 1, 2), kUser, second),
      Posted(Plan({kEntry}, first), kUser, first),
      Posted(Plan({kEntry, kOther}, yesterday), kUser, yesterday),
  };
  // Of the six events, 0 has no plan heading, 1 is another account's and 5 carries yesterday's
  // date. Events 2 and 3 share the newest stamp and form the latest plan; event 4 is an earlier
  // plan of today and appears among the IDs alone.
  const TodaysPlans plans = FindTodaysPlans(events, kUser, today);
  ASSERT_EQ(plans.latest.size(), 2U);
  // `latest` is oldest first, the reverse of the input: part 1 at index 3 comes before part 2 at
  // index 2.
  EXPECT_EQ(plans.latest[0], &events[3]);
  EXPECT_EQ(plans.latest[1], &events[2]);
  EXPECT_EQ(plans.latestTime, "09:10:00");
  EXPECT_EQ(plans.eventIds,
            (std::vector<std::string>{events[2].eventId, events[3].eventId, events[4].eventId}));
  EXPECT_TRUE(IsPart(*plans.latest[0]));
  EXPECT_FALSE(IsPart(events[4]));

  // Two runs within one second: the newest alone is the latest plan.
  const std::vector<HistoryEvent> sameSecond = {Posted(Plan({}, second)),
                                                Posted(Plan({kEntry}, second))};
  // The stamps are equal but neither message has a part label, so the older one is listed by its
  // ID and not joined to the latest plan.
  const TodaysPlans latestAlone = FindTodaysPlans(sameSecond, kUser, today);
  ASSERT_EQ(latestAlone.latest.size(), 1U);
  EXPECT_EQ(latestAlone.latest[0], &sameSecond[0]);
  EXPECT_EQ(latestAlone.eventIds.size(), 2U);

  const TodaysPlans none = FindTodaysPlans(events, kUser, LocalDate{2026, 12, 22});
  EXPECT_TRUE(none.latest.empty());
  EXPECT_TRUE(none.eventIds.empty());
}

// Covers a history that is read bit by bit: while the first part is missing, reading must go on.
// The note has no plan heading and must not influence the answer.
TEST_F(HistoryTest, TheLatestPlanIsWholeWithItsFirstPart) {
  const LocalDate today{2026, 12, 21};
  const std::time_t at = Berlin(2026, 12, 21, 9, 10, 0);
  const HistoryEvent single = Posted(Plan({kEntry}, at));
  const HistoryEvent note = Posted("Bitte beachten", kUser, at);
  // Newest first, hence part 3 at index 0 and part 1 at index 2.
  const HistoryEvent parts[] = {Posted(Part(kOther, at, 3, 3)), Posted(Part(kEntry, at, 2, 3)),
                                Posted(Part(kOther, at, 1, 3))};
  struct Case {
    const char* name;
    std::vector<HistoryEvent> read;  // newest first
    bool whole;
  };
  const std::vector<Case> cases = {
      {"one message", {note, single}, true},
      {"all parts", {parts[0], parts[1], parts[2]}, true},
      {"the first part not read yet", {note, parts[0], parts[1]}, false},
      {"no plan read yet", {note}, false},
      {"nothing read", {}, false},
  };
  // The plans found hold pointers into `c.read`, which lives on in the case while
  // LatestPlanIsWhole follows them.
  for (const Case& c : cases) {
    EXPECT_EQ(LatestPlanIsWhole(FindTodaysPlans(c.read, kUser, today)), c.whole) << c.name;
  }
}

// The earlier side is a list of pointers, as FindTodaysPlans gives it, and the new side a list of
// plain HTML. They count as equal when their number, order and entries agree.
TEST_F(HistoryTest, APlanIsTheSameWithOtherStampsAndLabelsOnly) {
  const std::time_t earlier = Berlin(2026, 12, 21, 7, 0, 0);
  const std::time_t now = Berlin(2026, 12, 21, 9, 10, 0);
  const HistoryEvent single = Posted(Plan({kEntry, kOther}, earlier));
  const HistoryEvent part1 = Posted(Part(kEntry, earlier, 1, 2));
  const HistoryEvent part2 = Posted(Part(kOther, earlier, 2, 2));
  struct Case {
    const char* name;
    std::vector<const HistoryEvent*> earlier;
    std::vector<std::string> wouldPost;
    bool want;
  };
  // With labels set aside, parts 1 and 2 of 2 equal parts 1 and 3 of 3, since there are two
  // messages on both sides with the same entries. A swapped order fails because message is
  // compared with message at the same index.
  const Case cases[] = {
      {"another stamp", {&single}, {Plan({kEntry, kOther}, now)}, true},
      {"parts with other stamps",
       {&part1, &part2},
       {Part(kEntry, now, 1, 2), Part(kOther, now, 2, 2)},
       true},
      {"labels set aside",
       {&part1, &part2},
       {Part(kEntry, now, 1, 3), Part(kOther, now, 3, 3)},
       true},
      {"an entry less", {&single}, {Plan({kEntry}, now)}, false},
      {"another order",
       {&part1, &part2},
       {Part(kOther, now, 1, 2), Part(kEntry, now, 2, 2)},
       false},
      {"fewer parts", {&part1}, {Part(kEntry, now, 1, 2), Part(kOther, now, 2, 2)}, false},
      {"all clear now", {&single}, {Plan({}, now)}, false},
      {"no earlier plan", {}, {Plan({}, now)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SamePlan(c.earlier, c.wouldPost), c.want);
  }
}

TEST_F(HistoryTest, ExpiredPlansAreTheOwnOlderThanTheDaysToKeep) {
  const LocalDate today{2027, 1, 2};
  const auto at = [](int month, int day) {
    // The dates lie around a New Year: January belongs to 2027, any other month to 2026.
    return Berlin(month == 1 ? 2027 : 2026, month, day, 8, 0, 0);
  };
  // Its stamp would be 13 days old, well past the limits of 1 and 2 days used below, so it would
  // be listed if redacted messages counted.
  HistoryEvent redacted = Posted(Plan({kOther}, at(12, 20)));
  redacted.redacted = true;
  redacted.body.clear();
  redacted.formattedBody.clear();
  const std::vector<HistoryEvent> events = {
      Posted(Plan({}, at(1, 2))),                          // today
      Posted(Plan({}, at(12, 31))),                        // 2 days: kept
      Posted(Plan({kEntry}, at(12, 30))),                  // 3 days
      Posted(Plan({}, at(12, 29)), "@teacher:localhost"),  // another's
      Posted("Ferien!<br>29.12.2026 08:00:00"),            // no plan
      redacted,                                            // already redacted
      Posted(Plan({kOther}, at(12, 1))),                   // a month
  };
  // With 2 days to keep, the plan of 31 December is exactly 2 days old and stays; those of 30
  // December (3 days) and 1 December (32 days) go.
  EXPECT_EQ(ExpiredPlans(events, kUser, today, 2, 20),
            (std::vector<std::string>{events[2].eventId, events[6].eventId}));
  // The limit cuts the list after the newest expired plan, not the oldest.
  EXPECT_EQ(ExpiredPlans(events, kUser, today, 2, 1),
            (std::vector<std::string>{events[2].eventId}));
  EXPECT_EQ(ExpiredPlans(events, kUser, today, 1, 20),
            (std::vector<std::string>{events[1].eventId, events[2].eventId, events[6].eventId}));
  // The oldest plan is 32 days old, within the 40 to keep.
  EXPECT_TRUE(ExpiredPlans(events, kUser, today, 40, 20).empty());
}

TEST_F(HistoryTest, DaysAndLocalDates) {
  EXPECT_EQ(DaysBetween({2026, 12, 31}, {2027, 1, 1}), 1);
  EXPECT_EQ(DaysBetween({2028, 2, 28}, {2028, 3, 1}), 2);  // a leap year
  EXPECT_EQ(DaysBetween({2027, 1, 1}, {2026, 12, 31}), -1);
  // 23:30 UTC on 31 December is already New Year in Berlin.
  HistoryEvent event;
  // The 999 ms must be dropped by the division to seconds and not change the date.
  event.originServerTs = (Berlin(2027, 1, 1, 0, 30, 0)) * 1000LL + 999;
  EXPECT_EQ(LocalDateOfEvent(event), (LocalDate{2027, 1, 1}));
  EXPECT_FALSE(BeforeDay(event, {2027, 1, 1}));
  EXPECT_TRUE(BeforeDay(event, {2027, 1, 2}));
  // One hour earlier is 23:30 on 31 December in Berlin, so the same event now falls before New
  // Year's Day.
  event.originServerTs -= 3600 * 1000LL;
  EXPECT_TRUE(BeforeDay(event, {2027, 1, 1}));
  EXPECT_EQ(LocalTimeOfDay(Berlin(2027, 1, 1, 7, 5, 9)), "07:05:09");
}

}  // namespace
}  // namespace vertretungsbot::plan
