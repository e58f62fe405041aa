#include "plan/parts.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "plan/message_text.hpp"

namespace vertretungsbot::plan {
namespace {

using message::MessageContent;

constexpr std::time_t kComposedAt = 1649136609;

const std::string kTodayHeading = "<b>\u26a0\ufe0f Vertretung - Heute";
const std::string kNextDayHeading = "<br><b>\u26a0\ufe0f Vertretung - N\u00e4chster Tag";

// Entries whose hours number them through both days, first to last.
Day Entries(int first, int count, const std::string& note = "Aufgaben im Buch S. 47, Nr. 3-7") {
  Day day;
  for (int hour = first; hour < first + count; ++hour) {
    day.push_back({std::to_string(hour), "7b", "Frau Sch\u00e4fer-M\u00fcller", "Herr Weber",
                   "Mathematik", "B 2.14", note});
  }
  return day;
}

std::size_t SizeOf(const Day& today, const Day& nextDay, PartLabel label) {
  return message::CanonicalJsonSize(
      message::BuildMessageContent(ComposeMessagePart(today, nextDay, kComposedAt, label)));
}

// The hours of the entries a part lists, in order.
std::vector<int> HoursIn(const MessageContent& part) {
  static const std::string kHour = "Stunde: <b>";
  std::vector<int> hours;
  const std::string& html = part.formatted_body;
  for (std::size_t at = html.find(kHour); at != std::string::npos; at = html.find(kHour, at)) {
    at += kHour.size();
    hours.push_back(std::stoi(html.substr(at, html.find('<', at) - at)));
  }
  return hours;
}

std::vector<int> Numbers(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) {
    numbers.push_back(n);
  }
  return numbers;
}

// What holds of any split: every part fits and its first heading carries its
// label, the entries come through whole and in order (hours `first` to
// `last`), and the stamp is the plan's.
void ExpectSoundParts(const std::vector<MessageContent>& parts, std::size_t budget, int first,
                      int last) {
  // The break and the stamp that end every message composed then.
  const std::string allClear = ComposeMessageText({}, {}, kComposedAt);
  const std::string stamp = allClear.substr(allClear.rfind("<br>"));
  std::vector<int> hours;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i + 1));
    const MessageContent& part = parts[i];
    EXPECT_LE(message::CanonicalJsonSize(part), budget);
    const std::string label =
        " (Teil " + std::to_string(i + 1) + " von " + std::to_string(parts.size()) + ")";
    const std::string& html = part.formatted_body;
    EXPECT_TRUE(html.starts_with(kTodayHeading + label + "</b><br>Stunde: ") ||
                html.starts_with(kNextDayHeading + label + "</b><br>Stunde: "))
        << html.substr(0, 80);
    EXPECT_TRUE(
        part.body.starts_with("**\u26a0\ufe0f Vertretung - Heute" + label + "**\n") ||
        part.body.starts_with("**\u26a0\ufe0f Vertretung - N\u00e4chster Tag" + label + "**\n"))
        << part.body.substr(0, 80);
    EXPECT_TRUE(html.ends_with(stamp)) << html.substr(html.size() - 40);
    const std::vector<int> own = HoursIn(part);
    hours.insert(hours.end(), own.begin(), own.end());
  }
  EXPECT_EQ(hours, Numbers(first, last));
}

TEST(ContentBudgetTest, LeavesRoomForTheHomeserversFields) {
  EXPECT_EQ(ContentBudget("!VFkjXdUrHxwtgBkTjN:localhost", "@schoolbot:localhost"),
            65536U - 1024 - 29 - 20);
  EXPECT_EQ(ContentBudget("!abc:localhost", ""), 65536U - 1024 - 14 - 255);
  EXPECT_EQ(ContentBudget(std::string(70000, 'x'), "@b:x"), 0U);
}

TEST(PlanPartsTest, HeadingsFollowTheDaysEachPartHolds) {
  const Day today = Entries(1, 3);
  const Day nextDay = Entries(4, 3);
  // Room for four entries a part, not five: parts of three, one of each day.
  const std::size_t budget = SizeOf(Entries(1, 4), {}, {1, 2});
  ASSERT_LT(budget, SizeOf(Entries(1, 5), {}, {1, 2}));
  const auto parts = PlanParts(today, nextDay, kComposedAt, budget);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2U);
  ExpectSoundParts(*parts, budget, 1, 6);
  EXPECT_EQ((*parts)[0].formatted_body, ComposeMessagePart(today, {}, kComposedAt, {1, 2}));
  EXPECT_EQ((*parts)[1].formatted_body, ComposeMessagePart({}, nextDay, kComposedAt, {2, 2}));

  // A part with both days labels the first heading only.
  const auto uneven = PlanParts(Entries(1, 2), Entries(3, 4), kComposedAt, budget);
  ASSERT_TRUE(uneven);
  ASSERT_EQ(uneven->size(), 2U);
  ExpectSoundParts(*uneven, budget, 1, 6);
  const std::string& both = (*uneven)[0].formatted_body;
  EXPECT_NE(both.find(kNextDayHeading + "</b>"), std::string::npos) << both;
  EXPECT_EQ(both, ComposeMessagePart(Entries(1, 2), Entries(3, 1), kComposedAt, {1, 2}));
}

// Split by size into the fewest parts, the largest as small as it can be:
// not full parts and a small last one.
TEST(PlanPartsTest, FewestPartsAsEvenAsTheyCanBe) {
  // Room for 60 of the 80 entries in one part: two parts of about 40.
  const std::size_t budget = SizeOf(Entries(1, 60), {}, {1, 2});
  const auto parts = PlanParts(Entries(1, 50), Entries(51, 30), kComposedAt, budget);
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2U);
  ExpectSoundParts(*parts, budget, 1, 80);
  EXPECT_GE(HoursIn((*parts)[0]).size(), 39U);
  EXPECT_LE(HoursIn((*parts)[0]).size(), 41U);

  // 262 entries need five such parts (four hold 240): about 53 each, not four
  // of 60 and one of 22.
  const auto five = PlanParts(Entries(1, 131), Entries(132, 131), kComposedAt, budget);
  ASSERT_TRUE(five);
  ASSERT_EQ(five->size(), 5U);
  ExpectSoundParts(*five, budget, 1, 262);
  for (const MessageContent& part : *five) {
    EXPECT_GE(HoursIn(part).size(), 45U);
    EXPECT_LE(HoursIn(part).size(), 55U);
  }
}

// From ten parts on, the labels of parts ten and after are a digit wider: a
// budget that ten parts of three entries fill exactly, but for the label
// " (Teil 10 von 10)", needs eleven parts.
TEST(PlanPartsTest, WiderLabelsCanTakeAnotherPart) {
  const Day thirty = Entries(10, 30);  // hours of two digits: all of a size
  const std::size_t budget = SizeOf(Entries(10, 3), {}, {1, 10});
  const auto eleven = PlanParts(thirty, {}, kComposedAt, budget);
  ASSERT_TRUE(eleven);
  EXPECT_EQ(eleven->size(), 11U);
  ExpectSoundParts(*eleven, budget, 10, 39);

  const auto ten = PlanParts(thirty, {}, kComposedAt, budget + 2);
  ASSERT_TRUE(ten);
  EXPECT_EQ(ten->size(), 10U);
  ExpectSoundParts(*ten, budget + 2, 10, 39);
}

TEST(PlanPartsTest, NoSplitWithoutTwoEntriesThatFitAlone) {
  const std::size_t budget = SizeOf(Entries(1, 3), {}, {1, 2});
  const Day tooLarge = Entries(2, 1, std::string(budget, 'x'));
  struct Case {
    const char* name;
    Day today;
    Day nextDay;
  };
  const Case cases[] = {
      {"no entries", {}, {}},
      {"one entry", Entries(1, 1), {}},
      {"one entry too large for a message of its own", Entries(1, 1), tooLarge},
      {"the same among ordinary ones", Entries(1, 5), tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(PlanParts(c.today, c.nextDay, kComposedAt, budget));
  }
}

// Markup left open in a value runs on through the entries after it: a list
// or a quote indents every later line, raw text keeps the later markup, a
// comment hides the rest. So a part takes more (or less) than its entries
// measured one by one; with three parts filled to the byte by ordinary
// entries, the parts still each fit, by measure.
TEST(PlanPartsTest, UnclosedMarkupStillGivesPartsThatFit) {
  const std::size_t budget = SizeOf(Entries(10, 25), {}, {1, 3});
  ASSERT_EQ(PlanParts(Entries(10, 75), {}, kComposedAt, budget)->size(), 3U);
  const std::string notes[] = {"<ul><li>Punkt", "<blockquote><blockquote>Zitat",
                               "<textarea>",    "<ol start=9><li>x",
                               "<!-- offen",    "<b><i>fett"};
  for (const std::string& note : notes) {
    SCOPED_TRACE(note);
    Day today = Entries(10, 75);
    today[3].Note = note;
    const auto parts = PlanParts(today, {}, kComposedAt, budget);
    ASSERT_TRUE(parts);
    EXPECT_GE(parts->size(), 3U);
    ExpectSoundParts(*parts, budget, 10, 84);
  }
}

}  // namespace
}  // namespace vertretungsbot::plan
