/*
 * Builds small documents in memory and runs the day checks, the school calendar functions and
 * EntriesOf on them, comparing whole failure texts. Document and Dated make the plain cases, while
 * Written adds a time of writing. The dates lie around Monday, 2026-12-21, so that a weekend,
 * holidays and a change of year come into play.
 */
#include "import/day_selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;
using std::chrono::year_month_day;

// Makes a document whose facts name just the free days. Tests that need page marks or a "Stand"
// replace these facts entirely, which also drops the free days.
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

// Order of reading does not matter, as page 2 comes before page 1 here. The leftover claims to be
// page 9 of 9 with the other eight absent, yet is ignored because its date differs.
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
  // The document of this day has no page mark, so there is nothing to miss.
  EXPECT_TRUE(CheckPagesComplete(complete, 2026y / 12 / 22));

  // Pages 1 and 3 of 3 leave a gap in the middle; the message names the first document of the day.
  const std::vector<ReadDocument> missing = {paged("subst_001.htm", today, 1, 3),
                                             paged("subst_003.htm", today, 3, 3)};
  const Result<void> checked = CheckPagesComplete(missing, today);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Text(),
            "subst_001.htm: page 2 of 3 of 2026-12-21 (\"Seite 2 / 3\") is missing: the day "
            "would be incomplete");
}

TEST(DaySelectionTest, AnExportMustReachToday) {
  // The newest date sits in the middle, so neither the first nor the last document may simply be
  // taken.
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
  // The document exists but holds no date, so the message names it rather than "the sources".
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
  // From Tuesday the 22nd, document a takes the 23rd, document b the 24th and the settings the
  // 25th to January 5, both included. Wednesday, January 6 is left.
  EXPECT_EQ(NextDayOf(2026y / 12 / 22, std::nullopt, freeDays, documents), 2027y / 1 / 6);
  // With Saturday as the only school day, the default week no longer counts and the 26th is next.
  EXPECT_EQ(NextDayOf(2026y / 12 / 22, std::vector{std::chrono::Saturday}, {}, documents),
            2026y / 12 / 26);
  // An empty list is not the same as nullopt: it leaves no weekday at all, so the search runs out.
  const Result<year_month_day> none =
      NextDayOf(2026y / 12 / 22, std::vector<std::chrono::weekday>{}, {}, documents);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(),
            "import: no school day within 366 days after 2026-12-22 (school_days and free_days "
            "leave none)");
}

TEST(DaySelectionTest, EntriesOfOneDayAcrossDocumentsOnceEachInOrder) {
  // The entry of class 5b in hour 1 stands in both documents and must come out once. It is also
  // listed after hour 2 in the first document, so the result shows the ordering as well.
  const std::vector<ReadDocument> documents = {
      Document("subst_001.htm", {2026y / 12 / 21},
               {Dated(2026y / 12 / 21, "2", "10a", "MÜL"), Dated(2026y / 12 / 21, "1", "5b"),
                Dated(2026y / 12 / 22, "1", "5a")}),
      Document("subst_002.htm", {2026y / 12 / 21, 2026y / 12 / 22},
               {Dated(2026y / 12 / 21, "1", "5b"), Dated(2026y / 12 / 22, "3", "5a")}),
  };
  LongNames names;
  // The entry of hour 2 comes second in plan order, and its teacher MÜL must read Müller there.
  names.Add(NameKind::kTeachers, {{"MÜL", "Müller"}});
  const std::vector<plan::Representation> today = EntriesOf(documents, 2026y / 12 / 21, names);
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0].Class, "5b");
  EXPECT_EQ(today[1].Teacher, "Müller");
  EXPECT_EQ(EntriesOf(documents, 2026y / 12 / 22, {}).size(), 2u);
  // A date without entries gives an empty plan, not a failure.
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
  // Hour 2 is listed by both teachers on different pages: the listing not under the absent teacher
  // is kept, and with it the empty note. In hour 4 the rooms 201 and 202 differ, so both stay.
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
    // An empty note leaves a trailing space, which the expected strings contain.
    notes.push_back(entry.Hour + " " + entry.Room + " " + entry.Note);
  }
  // The absent teacher's listing of hour 3 stands alone and stays.
  EXPECT_EQ(notes, (std::vector<std::string>{"2 112 ", "3 112 Absenz", "4 201 Absenz", "4 202 "}));
}

// A monitor page of `dates` whose "Stand" is `stand`, or a file without one
// that was changed at `stand` (written by its modification time).
ReadDocument Written(std::string name, std::vector<year_month_day> dates,
                     std::chrono::local_seconds stand, bool ownStamp = true) {
  ReadDocument document = Document(std::move(name), std::move(dates));
  UntisHtmlFacts facts;
  // Without its own stamp the document still gets written below. CheckWrittenRecently judges by
  // written, CheckOneExport by the stamp in the facts, so this switch tells the two apart.
  if (ownStamp) {
    facts.stand = stand;
  }
  document.facts = std::move(facts);
  document.written = stand;
  return document;
}

// Local time without a zone, as the documents' times of writing are.
std::chrono::local_seconds At(year_month_day date, int hour) {
  return std::chrono::local_days{date} + std::chrono::hours{hour};
}

TEST(DaySelectionTest, AnExportWrittenBeforeThePreviousSchoolDayIsOld) {
  const year_month_day monday = 2026y / 12 / 21, tuesday = 2026y / 12 / 22;
  const year_month_day days[] = {monday, tuesday};
  // The previous school day of this Monday is Friday the 18th; with no max_age, the rule looks at
  // the calendar day alone.
  const AgeRule byDays{2026y / 12 / 18, std::nullopt, At(monday, 7)};
  struct Case {
    const char* name;
    std::vector<ReadDocument> documents;
    AgeRule rule;
    std::string failure;  // empty: current
  };
  // With max_age set, Friday the 18th no longer decides. Six days before Monday 07:00 is Tuesday
  // the 15th at 07:00, so an export of the 16th passes; 20 hours before is Sunday at 11:00, so
  // even Friday afternoon's is too old.
  const std::vector<Case> cases = {
      {"Friday afternoon's serves Monday",
       {Written("a", {monday}, At(2026y / 12 / 18, 15))},
       byDays,
       ""},
      {"Thursday's does not",
       {Written("a", {monday, tuesday}, At(2026y / 12 / 17, 15))},
       byDays,
       "a: old export: written 2026-12-17 15:00, before the previous school day 2026-12-18 "
       "(max_age under import: allows older ones)"},
      {"the one written first is named",
       {Written("new", {monday}, At(monday, 6)), Written("old", {tuesday}, At(2026y / 12 / 10, 8))},
       byDays,
       "old: old export: written 2026-12-10 08:00, before the previous school day 2026-12-18 "
       "(max_age under import: allows older ones)"},
      {"a file of neither day is not judged",
       {Written("a", {monday}, At(monday, 6)),
        Written("past", {2026y / 12 / 1}, At(2026y / 12 / 1, 6))},
       byDays,
       ""},
      {"max_age allows more",
       {Written("a", {monday}, At(2026y / 12 / 16, 8))},
       {2026y / 12 / 18, std::chrono::hours{24 * 6}, At(monday, 7)},
       ""},
      {"max_age allows less",
       {Written("a", {monday}, At(2026y / 12 / 18, 15))},
       {2026y / 12 / 18, std::chrono::hours{20}, At(monday, 7)},
       "a: old export: written 2026-12-18 15:00, more than max_age 20h ago"},
  };
  for (const Case& c : cases) {
    const Result<void> checked = CheckWrittenRecently(c.documents, days, c.rule);
    // Success becomes an empty string, so passing and failing cases share one comparison.
    EXPECT_EQ(checked ? std::string() : checked.error().Text(), c.failure) << c.name;
  }
}

TEST(DaySelectionTest, PagesOfOneDayFromTwoExportsAreNeverMixed) {
  const year_month_day monday = 2026y / 12 / 21, tuesday = 2026y / 12 / 22;
  // p2 lies between the two but holds only Tuesday, so it must be skipped and p1 compared with p3.
  const std::vector<ReadDocument> mixed = {Written("p1", {monday}, At(monday, 7)),
                                           Written("p2", {tuesday}, At(2026y / 12 / 18, 15)),
                                           Written("p3", {monday}, At(2026y / 12 / 18, 15))};
  const Result<void> checked = CheckOneExport(mixed, monday);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().Text(),
            "p1 (written 2026-12-21 07:00) and p3 (written 2026-12-18 15:00) hold 2026-12-21 from "
            "two exports, which are never mixed: a later run reads the export once it is written "
            "whole");
  // One export for each day; a modification time is no export's own.
  EXPECT_TRUE(CheckOneExport(mixed, tuesday));
  // The copy differs only in its modification time and has no stamp, so it cannot contradict p1.
  EXPECT_TRUE(CheckOneExport({Written("p1", {monday}, At(monday, 7)),
                              Written("copy", {monday}, At(2026y / 12 / 18, 15), false)},
                             monday));
}

TEST(DaySelectionTest, ADayOffSaysWhy) {
  const std::vector<config::DateRange> holidays = {{2026y / 12 / 23, 2027y / 1 / 6}};
  // The document's free day, January 7, follows directly on the configured holidays, so only the
  // document can explain it.
  const std::vector<ReadDocument> indiware = {
      Document("PlanKl.xml", {2026y / 12 / 21}, {}, {2027y / 1 / 7})};
  EXPECT_EQ(DayOffReason(2026y / 12 / 26, std::nullopt, {}, {}), "a Saturday");
  // December 28 is a Monday, so the weekday gives no reason and the configured range does.
  EXPECT_EQ(DayOffReason(2026y / 12 / 28, std::nullopt, holidays, {}), "one of free_days");
  EXPECT_EQ(DayOffReason(2027y / 1 / 7, std::nullopt, holidays, indiware),
            "a free day of PlanKl.xml");
  // The same Saturday is a school day once the settings list it.
  EXPECT_EQ(DayOffReason(2026y / 12 / 26, std::vector{std::chrono::Saturday}, {}, {}),
            std::nullopt);
  EXPECT_EQ(DayOffReason(2026y / 12 / 21, std::nullopt, holidays, indiware), std::nullopt);
  // Monday's previous school day is the Friday; after the holidays, the day before them.
  EXPECT_EQ(PreviousDayOf(2026y / 12 / 21, std::nullopt, {}, {}), 2026y / 12 / 18);
  // Going back from Thursday, January 7, the search passes over the whole range down to December
  // 23 and stops on Tuesday the 22nd.
  EXPECT_EQ(PreviousDayOf(2027y / 1 / 7, std::nullopt, holidays, {}), 2026y / 12 / 22);
  EXPECT_EQ(DurationText(std::chrono::seconds{72000}), "20h");
  EXPECT_EQ(DurationText(std::chrono::seconds{5400}), "90m");
  EXPECT_EQ(DurationText(std::chrono::seconds{259200}), "3d");
  // 61 seconds are no whole number of minutes, so the text falls back to seconds instead of
  // rounding.
  EXPECT_EQ(DurationText(std::chrono::seconds{61}), "61s");
}

}  // namespace
}  // namespace vertretungsbot::import
