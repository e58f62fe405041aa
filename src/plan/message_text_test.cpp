/*
 * Checks the exact HTML that ComposeMessageText and ComposeMessagePart return, byte for byte.
 * Expected texts are assembled from the heading and stamp constants plus Block, which spells out
 * the entry markup a second time, so a change to the wording or the line breaks has to be made
 * here too. The fixture pins the time zone because the stamp is in local time. Further tests look
 * at the joins between blocks, at values holding markup, at part labels and at the stamp's zero
 * padding.
 */
#include "plan/message_text.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/captured_output.hpp"

namespace vertretungsbot::plan {
namespace {

constexpr std::time_t kApril5At073009 = 1649136609;    // 2022-04-05 05:30:09 UTC
// In UTC this is still 2024-12-31 23:05:07, so a stamp made without the zone would get the day,
// month and year wrong.
constexpr std::time_t kJanuary1At000507 = 1735686307;  // 2025-01-01 00:05:07 in Berlin

const std::string kAllClear = "<b>\xe2\x9c\x85 Vertretung - Keine Eintr\xc3\xa4ge vorhanden</b>";
const std::string kToday = "<b>\xe2\x9a\xa0\xef\xb8\x8f Vertretung - Heute</b>";
// The literal is split because a hex escape takes every hex digit that follows: the "c" of
// "chster" would otherwise be read as part of \xa4. The leading break belongs to the heading, so
// it is there even when no entries of today precede it.
const std::string kNextDay =
    "<br><b>\xe2\x9a\xa0\xef\xb8\x8f Vertretung - N\xc3\xa4"
    "chster Tag</b>";
const std::string kStamp = "<br>05.04.2022 07:30:09";

// Composes in Berlin time and puts the caller's zone back afterwards.
class MessageTextTest : public testing::Test {
 private:
  // Held as a member so that the zone is set before each test body runs and lasts until that
  // test's fixture is destroyed.
  support::ScopedTimeZone berlin_{"Europe/Berlin"};
};

std::string Block(const Representation& r) {
  return "<br>Stunde: <b>" + r.Hour + "</b><br>Klasse: <b>" + r.Class + "</b><br>Vertreter: <b>" +
         r.Representative + "</b><br>Lehrer: <b>" + r.Teacher + "</b><br>Fach: <b>" + r.Subject +
         "</b><br>Raum: <b>" + r.Room + "</b><br>Hinweis: <b>" + r.Note + "</b><br>";
}

TEST_F(MessageTextTest, ComposesTheFourShapesExactly) {
  const Representation a{"1",     "5a",    "Frau M\xc3\xbcller", "Herr B",
                         "Mathe", "R 101", "f\xc3\xa4llt aus"};
  const Representation b{"3-4", "7b", "", "Frau K", "Deutsch", "", ""};
  struct Case {
    const char* name;
    Day today;
    Day nextDay;
    std::string want;
  };
  // An entry whose values are all empty still counts as an entry: it gets the day heading and all
  // seven lines, not the all-clear text.
  const Case cases[] = {
      {"all clear", {}, {}, kAllClear + kStamp},
      {"today only", {a}, {}, kToday + Block(a) + kStamp},
      {"next day only", {}, {b}, kNextDay + Block(b) + kStamp},
      {"both days", {a}, {b}, kToday + Block(a) + kNextDay + Block(b) + kStamp},
      {"two entries on one day", {a, b}, {}, kToday + Block(a) + Block(b) + kStamp},
      {"all values empty", {Representation{}}, {}, kToday + Block(Representation{}) + kStamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComposeMessageText(c.today, c.nextDay, kApril5At073009), c.want);
  }
}

TEST_F(MessageTextTest, ShapesJoinWhereTheyShould) {
  const Representation empty;
  const std::string nextOnly = ComposeMessageText({}, {empty}, kApril5At073009);
  EXPECT_EQ(nextOnly.substr(0, 7), "<br><b>");
  EXPECT_EQ(nextOnly.find("Heute"), std::string::npos);

  const std::string todayOnly = ComposeMessageText({empty}, {}, kApril5At073009);
  EXPECT_EQ(todayOnly.substr(kToday.size(), 15), "<br>Stunde: <b>");
  EXPECT_EQ(todayOnly.find("chster Tag"), std::string::npos);

  const std::string both = ComposeMessageText({empty, empty}, {empty}, kApril5At073009);
  EXPECT_NE(both.find("</b><br><br>Stunde: <b>"), std::string::npos);  // empty line between blocks
  EXPECT_NE(both.find("</b><br><br><b>\xe2\x9a\xa0"),
            std::string::npos);  // and before the next day
  // Of the two breaks, the first ends the last entry and the second opens the stamp, which leaves
  // an empty line between them.
  const std::string end = "Hinweis: <b></b><br><br>05.04.2022 07:30:09";
  EXPECT_EQ(both.substr(both.size() - end.size()), end);
}

TEST_F(MessageTextTest, ValuesGoInUnchanged) {
  Representation r;
  r.Hour = "<b>";
  r.Note = "a & b\nc &amp; \xe2\x9c\x85 ";
  const std::string text = ComposeMessageText({r}, {}, kApril5At073009);
  EXPECT_EQ(text, kToday + Block(r) + kStamp);
  EXPECT_NE(text.find("Stunde: <b><b></b>"), std::string::npos);
}

// A part reads like a message of its own entries; only its first heading
// says which part it is.
TEST_F(MessageTextTest, PartsLabelTheirFirstHeadingOnly) {
  const Representation a{"1", "5a", "", "Herr B", "Mathe", "R 101", ""};
  const Representation b{"2", "6c", "", "Frau K", "Kunst", "", "entf\xc3\xa4llt"};
  // Drops the four characters of "</b>" so that the label can go inside the bold.
  const std::string kTodayOpen = kToday.substr(0, kToday.size() - 4);
  const std::string kNextDayOpen = kNextDay.substr(0, kNextDay.size() - 4);
  struct Case {
    const char* name;
    Day today;
    Day nextDay;
    PartLabel label;
    std::string want;
  };
  // The labels are taken as given, not derived from the entries: a single entry can be part 10 of
  // 12.
  const Case cases[] = {
      {"today only",
       {a, b},
       {},
       {1, 2},
       kTodayOpen + " (Teil 1 von 2)</b>" + Block(a) + Block(b) + kStamp},
      {"both days: the second heading bare",
       {a},
       {b},
       {2, 3},
       kTodayOpen + " (Teil 2 von 3)</b>" + Block(a) + kNextDay + Block(b) + kStamp},
      {"next day only: its own line break first",
       {},
       {b},
       {10, 12},
       kNextDayOpen + " (Teil 10 von 12)</b>" + Block(b) + kStamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComposeMessagePart(c.today, c.nextDay, kApril5At073009, c.label), c.want);
  }
}

TEST_F(MessageTextTest, TimestampUsesLocalTimeWithLeadingZeros) {
  struct Case {
    const char* name;
    std::time_t when;
    std::string want;
  };
  const Case cases[] = {
      {"summer time", kApril5At073009, "05.04.2022 07:30:09"},
      {"new year just after midnight", kJanuary1At000507, "01.01.2025 00:05:07"},
      {"epoch in Berlin", 0, "01.01.1970 01:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With both days empty the text before the stamp is fixed, so only the time varies between
    // cases.
    EXPECT_EQ(ComposeMessageText({}, {}, c.when), kAllClear + "<br>" + c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::plan
