#include "import/day_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;
using std::chrono::year_month_day;

ReadDocument Document(std::string name, std::vector<year_month_day> dates,
                      std::vector<DatedEntry> entries = {},
                      std::vector<year_month_day> freeDays = {}) {
  ReadDocument document;
  document.name = std::move(name);
  document.content.dates = std::move(dates);
  document.content.entries = std::move(entries);
  document.facts = IndiwareMobilFacts{std::move(freeDays), std::nullopt};
  return document;
}

DatedEntry Dated(year_month_day date, const char* hour, const char* classes,
                 const char* teacher = "") {
  DatedEntry dated;
  dated.date = date;
  dated.entry.Hour = hour;
  dated.entry.Class = classes;
  dated.entry.Teacher = teacher;
  return dated;
}

TEST(DaySelectionTest, EveryNumberedPageOfTheDayMustBeRead) {
  const auto paged = [](std::string name, year_month_day date, unsigned number, unsigned count) {
    ReadDocument document = Document(std::move(name), {date});
    UntisHtmlFacts facts;
    facts.pages = {{date, number, count}};
    document.facts = std::move(facts);
    return document;
  };
  const year_month_day today = 2026y / 12 / 21;
  const std::vector<ReadDocument> complete = {
      paged("subst_002.htm", today, 2, 2), paged("subst_001.htm", today, 1, 2),
      // A leftover of an earlier export says nothing about today.
      paged("subst_009.htm", 2026y / 12 / 14, 9, 9), Document("subst_003.htm", {2026y / 12 / 22})};
  EXPECT_TRUE(CheckPagesComplete(complete, today));
  EXPECT_TRUE(CheckPagesComplete(complete, 2026y / 12 / 22));

  const std::vector<ReadDocument> missing = {paged("subst_001.htm", today, 1, 3),
                                             paged("subst_003.htm", today, 3, 3)};
  const Result<void> checked = CheckPagesComplete(missing, today);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Text(),
            "subst_001.htm: page 2 of 3 of 2026-12-21 (\"Seite 2 / 3\") is missing: the day "
            "would be incomplete");
}

TEST(DaySelectionTest, AnExportMustReachToday) {
  const std::vector<ReadDocument> documents = {
      Document("PlanKl20261218.xml", {2026y / 12 / 18}),
      Document("PlanKl20261221.xml", {2026y / 12 / 21}),
      Document("PlanKl20261217.xml", {2026y / 12 / 17}),
  };
  EXPECT_TRUE(CheckCurrent(documents, 2026y / 12 / 21));
  const Result<void> stale = CheckCurrent(documents, 2026y / 12 / 22);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().Text(),
            "PlanKl20261221.xml: stale export: its newest date 2026-12-21 is before today "
            "2026-12-22");
  const Result<void> dateless = CheckCurrent({Document("GPU014.TXT", {})}, 2026y / 12 / 21);
  ASSERT_FALSE(dateless);
  EXPECT_EQ(dateless.error().Text(), "GPU014.TXT: no date in the export");
}

TEST(DaySelectionTest, TheNextDayHonoursSettingsAndTheExportsFreeDays) {
  const std::vector<ReadDocument> documents = {
      Document("a", {2026y / 12 / 22}, {}, {2026y / 12 / 23}),
      Document("b", {2026y / 12 / 22}, {}, {2026y / 12 / 24}),
  };
  const std::vector<config::DateRange> freeDays = {{2026y / 12 / 25, 2027y / 1 / 5}};
  EXPECT_EQ(NextDayOf(2026y / 12 / 22, std::nullopt, freeDays, documents), 2027y / 1 / 6);
  EXPECT_EQ(NextDayOf(2026y / 12 / 22, std::vector{std::chrono::Saturday}, {}, documents),
            2026y / 12 / 26);
  const Result<year_month_day> none =
      NextDayOf(2026y / 12 / 22, std::vector<std::chrono::weekday>{}, {}, documents);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "import: no school day within 366 days after 2026-12-22 (school_days and free_days "
            "leave none)");
}

TEST(DaySelectionTest, EntriesOfOneDayAcrossDocumentsOnceEachInOrder) {
  const std::vector<ReadDocument> documents = {
      Document("subst_001.htm", {2026y / 12 / 21},
               {Dated(2026y / 12 / 21, "2", "10a", "MÜL"), Dated(2026y / 12 / 21, "1", "5b"),
                Dated(2026y / 12 / 22, "1", "5a")}),
      Document("subst_002.htm", {2026y / 12 / 21, 2026y / 12 / 22},
               {Dated(2026y / 12 / 21, "1", "5b"), Dated(2026y / 12 / 22, "3", "5a")}),
  };
  LongNames names;
  names.Add(NameKind::kTeachers, {{"MÜL", "Müller"}});
  const std::vector<plan::Representation> today = EntriesOf(documents, 2026y / 12 / 21, names);
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0].Class, "5b");
  EXPECT_EQ(today[1].Teacher, "Müller");
  EXPECT_EQ(EntriesOf(documents, 2026y / 12 / 22, {}).size(), 2u);
  EXPECT_TRUE(EntriesOf(documents, 2026y / 12 / 23, {}).empty());
  EXPECT_EQ(DatesFound(documents), (std::vector<year_month_day>{2026y / 12 / 21, 2026y / 12 / 22}));
}

// A teacher view lists a substitution under the substitute and, perhaps on
// another page and with another type, under the absent teacher: one entry.
TEST(DaySelectionTest, ASubstitutionListedUnderBothTeachersIsOneEntry) {
  const auto listing = [](const char* hour, const char* room, const char* note, bool underAbsent) {
    DatedEntry dated = Dated(2026y / 12 / 21, hour, "7b", "Kaya");
    dated.entry.Representative = "Brandt";
    dated.entry.Room = room;
    dated.entry.Note = note;
    dated.underAbsentTeacher = underAbsent;
    return dated;
  };
  const std::vector<ReadDocument> documents = {
      Document("subst_001.htm", {2026y / 12 / 21},
               {listing("2", "112", "", false), listing("3", "112", "Absenz", true)}),
      Document("subst_002.htm", {2026y / 12 / 21},
               {listing("2", "112", "Absenz", true),
                // Another room: another lesson, kept.
                listing("4", "201", "Absenz", true), listing("4", "202", "", false)}),
  };
  std::vector<std::string> notes;
  for (const plan::Representation& entry : EntriesOf(documents, 2026y / 12 / 21, {})) {
    notes.push_back(entry.Hour + " " + entry.Room + " " + entry.Note);
  }
  // The absent teacher's listing of hour 3 stands alone and stays.
  EXPECT_EQ(notes, (std::vector<std::string>{"2 112 ", "3 112 Absenz", "4 201 Absenz", "4 202 "}));
}

}  // namespace
}  // namespace vertretungsbot::import
