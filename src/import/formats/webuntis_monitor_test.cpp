/*
 * Feeds recorded monitor answers and short inline JSON to ReadMonitorSettings and ReadMonitorDay
 * and compares the results as text. The order is that of a real import: the settings answer is
 * read first, and the MonitorSettings it gives tells ReadMonitorDay which cell of a row is which
 * field. Good days are checked against an .expected file beside each fixture, rendered by
 * ShowEntries and ShowDates, while failures are compared with the full message. The tests share no
 * state beyond constants and fixture files, so each can run alone.
 */
#include "import/formats/webuntis_monitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "support/import_fixtures.hpp"

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;
using testing::ImportFixture;
using testing::ShowDates;
using testing::ShowEntries;

// These two days must agree with the dates inside the fixtures and the inline answers (20261221).
// Moving one means changing the answers and the expected lines as well.
constexpr std::chrono::year_month_day kToday = 2026y / 12 / 21;
constexpr std::chrono::year_month_day kNextDay = 2026y / 12 / 22;

// A failed read is recorded with its message and the test goes on with default settings, in which
// each column is off. EXPECT is needed here because gtest's ASSERT macros work only in functions
// that return void.
MonitorSettings Settings(const std::string& answer) {
  Result<MonitorSettings> settings = ReadMonitorSettings(answer);
  EXPECT_TRUE(settings.has_value()) << (settings ? "" : settings.error().Text());
  return settings ? std::move(*settings) : MonitorSettings{};
}

// The name is relative to the webuntis-monitor fixture folder and carries its extension, unlike
// the base names in the table of days below.
MonitorSettings FixtureSettings(const std::string& name) {
  return Settings(ImportFixture("webuntis-monitor/" + name));
}

// A newline at the end of the text adds no empty last line, and an empty text gives an empty
// vector. So an empty .expected file stands for a day without entries.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Texts that stand only in absentElements, affectedElements, messageData and
// regularFreeData of the fixtures.
constexpr const char* kNeverRead[] = {"krank",   "Fortbildung", "Arzttermin", "Kur",
                                      "Abwesen", "Exkursion",   "Wandertag",  "Unterrichtsschluss"};

// Each case reads one recorded day with the settings of its list, then checks three things: the
// entries in their order, the single date they belong to, and that no text from the parts of the
// answer that must stay unread has slipped into an entry.
TEST(WebUntisMonitor, FixturesGiveExactlyTheirEntries) {
  struct Case {
    const char* fixture;  // beside it: NAME.expected, an entry a line
    const char* settings;
    std::chrono::year_month_day asked;
    const char* day;  // the day the rows belong to
  };
  // In the last two cases the day asked is 2026-12-21 but the rows belong to 2026-12-22. They hold
  // the rule that the answer dates the rows, not the request: once through its next date, once
  // through its own date.
  const Case cases[] = {
      {"class-2026-12-21", "settings-class.json", kToday, "2026-12-21"},
      {"teacher-2026-12-21", "settings-teacher.json", kToday, "2026-12-21"},
      {"next-day-2026-12-22", "settings-class.json", kNextDay, "2026-12-22"},
      {"empty-2026-12-21", "settings-class.json", kToday, "2026-12-21"},
      {"showing-next-date", "settings-class.json", kToday, "2026-12-22"},
      {"other-date", "settings-class.json", kToday, "2026-12-22"},
  };
  for (const Case& c : cases) {
    const std::string base = std::string("webuntis-monitor/") + c.fixture;
    const Result<MonitorDay> day =
        ReadMonitorDay(ImportFixture(base + ".json"), FixtureSettings(c.settings), c.asked, {});
    // ASSERT ends the whole test at the first answer that cannot be read, since day must not be
    // dereferenced without a value. The checks after it use EXPECT, so one wrong fixture does not
    // hide the others.
    ASSERT_TRUE(day.has_value()) << c.fixture << ": " << day.error().Text();
    EXPECT_EQ(ShowEntries(day->parsed), Lines(ImportFixture(base + ".expected"))) << c.fixture;
    EXPECT_EQ(ShowDates(day->parsed.dates), std::vector<std::string>{c.day}) << c.fixture;
    for (const std::string& line : ShowEntries(day->parsed)) {
      // The comparison with the .expected file would already catch an extra text. This search
      // still fails if such a text was written into the expected file too, for example when that
      // file is copied from the program's output.
      for (const char* text : kNeverRead) {
        EXPECT_EQ(line.find(text), std::string::npos) << c.fixture << ": " << line;
      }
    }
  }
}

TEST(WebUntisMonitor, SettingsGiveTheColumnsAndWhatExplainShows) {
  const MonitorSettings byClass = FixtureSettings("settings-class.json");
  EXPECT_EQ(byClass.groupBy, 1);
  EXPECT_TRUE(byClass.showHour && byClass.showClass && byClass.showSubject && byClass.showRoom &&
              byClass.showTeacher);
  EXPECT_FALSE(byClass.showTime);
  ASSERT_GE(byClass.read.size(), 3U);
  // The read list has a fixed order, which the indexes here rely on: groupBy comes first, showTime
  // fourth and hideCancelWithSubstitution last. A new setting put between them shifts the indexes.
  // Values are compact JSON, so the number 1 shows as "1" and the boolean as "false".
  EXPECT_EQ(byClass.read[0], (MonitorSetting{"groupBy", "1"}));
  EXPECT_EQ(byClass.read[3], (MonitorSetting{"showTime", "false"}));
  EXPECT_EQ(byClass.read.back(), (MonitorSetting{"hideCancelWithSubstitution", "true"}));
  // The payload must keep the members the reader itself has no use for as well, because the data
  // request sends them back.
  EXPECT_EQ(byClass.payload.members.size(), 37U);

  const MonitorSettings byTeacher = FixtureSettings("settings-teacher.json");
  EXPECT_EQ(byTeacher.groupBy, 2);
  const Result<MonitorDay> day = ReadMonitorDay(
      ImportFixture("webuntis-monitor/teacher-2026-12-21.json"), byTeacher, kToday, {});
  ASSERT_TRUE(day.has_value());
  EXPECT_EQ(day->lastUpdate, "18.12.2026 14:03:11");
  EXPECT_FALSE(day->showingNextDate);
  // The mapping lists the flags in the order of the cells, and a flag that fills no field shows as
  // "ignore". One teacher cell can fill two fields, the representative and the teacher, and the
  // cells after the flagged ones all go into the note.
  EXPECT_EQ(day->columns, (std::vector<ColumnMapping>{
                              {"showHour", "hour"},
                              {"showTime", "ignore"},
                              {"showClass", "class"},
                              {"showSubject", "subject"},
                              {"showRoom", "room"},
                              {"showTeacher", "representative, teacher"},
                              {"the cells after them", "note"},
                          }));

  // A flag the answer does not give is off; "1" counts as set, as true does.
  const MonitorSettings sparse =
      Settings(R"({"payload": {"showHour": true, "showTeacher": 1, "showRoom": 0, "groupBy": 1}})");
  // A setting missing from the answer keeps its place in the list, so the positions are the same
  // for each answer and --explain can show what was not given.
  EXPECT_EQ(sparse.read[4], (MonitorSetting{"showClass", "not given"}));
  // Only the hour and teacher flags are on here, so the three cells are hour, teacher and text.
  // The teacher cell splits into ROT, marked as the substitute, and ÖLZ in brackets, the absent
  // teacher. The class 5a comes from the group, without its <b> markup.
  const Result<MonitorDay> sparseDay = ReadMonitorDay(
      R"({"payload": {"date": 20261221, "rows": [)"
      R"j({"data": ["3", "<span class='substMonitorSubstElem'>ROT</span> (ÖLZ)", "Info"],)j"
      R"( "group": "<b>5a</b>"}]}})",
      sparse, kToday, {});
  ASSERT_TRUE(sparseDay.has_value()) << sparseDay.error().Text();
  // Without a class column the class view's group names the class.
  EXPECT_EQ(ShowEntries(sparseDay->parsed),
            std::vector<std::string>{"2026-12-21 | 3 | 5a | ROT | ÖLZ |  |  | Info"});
}

// Break supervision and rows without a class are never entries, whatever the
// skip words; skip only adds words to leave out.
TEST(WebUntisMonitor, BreakSupervisionStaysOutWhateverSkipSays) {
  // The class list's cells are hour, class, subject, room and teacher, then text. The first row
  // has "Aufsicht" among its texts, the second has the breakSupervision class, the third has an
  // empty class cell. Only the fourth is a lesson.
  const MonitorSettings settings = FixtureSettings("settings-class.json");
  const std::string answer =
      R"({"payload": {"date": 20261221, "rows": [)"
      R"({"data": ["1/2", "5a", "", "Hof", "MÜL", "", "Aufsicht"]},)"
      R"({"data": ["3", "5a", "", "Hof", "MÜL", "", ""], "cssClasses": "breakSupervision"},)"
      R"({"data": ["4", "", "", "", "MÜL", "Konferenz", ""]},)"
      R"({"data": ["5", "6b", "", "", "ROT", "", "Klausur"]}]}})";
  // An explicitly empty word list turns off skipping by type, so what is still left out here is
  // left out by the reader's own rules.
  ReadOptions keepAll;
  keepAll.skip = std::vector<std::string>{};
  const Result<MonitorDay> kept = ReadMonitorDay(answer, settings, kToday, keepAll);
  ASSERT_TRUE(kept.has_value()) << kept.error().Text();
  // The teacher cell "ROT" has neither markup nor brackets, so the same name stands as
  // representative and as teacher.
  EXPECT_EQ(ShowEntries(kept->parsed),
            std::vector<std::string>{"2026-12-21 | 5 | 6b | ROT | ROT |  |  | Klausur"});
  // With default options the result is the same, so the default skip words do not drop an exam
  // row.
  const Result<MonitorDay> defaults = ReadMonitorDay(answer, settings, kToday, {});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(ShowEntries(defaults->parsed),
            std::vector<std::string>{"2026-12-21 | 5 | 6b | ROT | ROT |  |  | Klausur"});
  // The word is in lower case while the cell says "Klausur": skip words match without regard to
  // case.
  ReadOptions noExams;
  noExams.skip = std::vector<std::string>{"klausur"};
  const Result<MonitorDay> skipped = ReadMonitorDay(answer, settings, kToday, noExams);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_TRUE(skipped->parsed.entries.empty());
}

// Compares whole messages, since they are what the user gets to see. An answer that is not a
// monitor's at all names the likely causes; one that is a monitor's but has a bad part names that
// part alone.
TEST(WebUntisMonitor, FailuresSayWhatIsWrong) {
  // Written out rather than taken from kMonitorCauses, so a change to the constant fails here
  // until this text is changed with it.
  const std::string causes =
      "check that the link names the school as in its WebUntis address and a list marked public, "
      "on the school's current server (many schools moved to SCHOOL.webuntis.com in late 2025)";
  const std::string loginPage = ImportFixture("webuntis-monitor/bad/login-page.html");
  // Makes sure the fixture was really loaded. An empty text would fail as JSON too, but with
  // another message than the invalid '<' the cases expect.
  ASSERT_FALSE(loginPage.empty());

  struct SettingsCase {
    const char* name;
    std::string answer;
    std::string want;
  };
  const SettingsCase settingsCases[] = {
      {"a login page", loginPage,
       "the WebUntis answer to the settings request is not JSON (invalid character '<' looking "
       "for beginning of value): " +
           causes},
      {"no payload", ImportFixture("webuntis-monitor/bad/no-payload.json"),
       "the WebUntis answer to the settings request has no payload: " + causes},
      {"payload null", R"({"payload": null})",
       "the WebUntis answer to the settings request has no payload: " + causes},
  };
  for (const SettingsCase& c : settingsCases) {
    const Result<MonitorSettings> settings = ReadMonitorSettings(c.answer);
    ASSERT_FALSE(settings.has_value()) << c.name;
    EXPECT_EQ(settings.error().Text(), c.want) << c.name;
  }

  // The settings are good ones, so each failure below comes from the data answer alone.
  const MonitorSettings settings = FixtureSettings("settings-class.json");
  struct DataCase {
    const char* name;
    std::string answer;
    std::string want;
  };
  // Rows count from 1: the first row's empty data list is accepted, and the second, without a data
  // member, is the one named. 2026122 has too few digits, while 20260231 has eight but names a 31
  // February. The value is quoted as JSON, so the text "morgen" keeps its quotation marks. It
  // fails although showingNextDate is not set, so a bad nextDate is refused even when it would not
  // date the rows. When showingNextDate is true, the answer's own date does not stand in for a
  // missing nextDate.
  const DataCase dataCases[] = {
      {"a login page", loginPage,
       "the WebUntis answer to the data request is not JSON (invalid character '<' looking for "
       "beginning of value): " +
           causes},
      {"cut short", R"({"payload": {"rows": [)",
       "the WebUntis answer to the data request is not JSON (unexpected end of JSON input): " +
           causes},
      {"no rows", ImportFixture("webuntis-monitor/bad/no-rows.json"),
       "the WebUntis answer to the data request has no payload.rows: " + causes},
      {"no payload", ImportFixture("webuntis-monitor/bad/no-payload.json"),
       "the WebUntis answer to the data request has no payload.rows: " + causes},
      {"rows not a list", R"({"payload": {"rows": {}}})",
       "the WebUntis answer to the data request has no payload.rows: " + causes},
      {"importing", ImportFixture("webuntis-monitor/import-in-progress.json"),
       "the school's WebUntis is importing its plan: try again in a few minutes"},
      {"a row without data", R"({"payload": {"rows": [{"data": []}, {"cells": []}]}})",
       "row 2 of the WebUntis answer has no data list"},
      {"a date of seven digits", R"({"payload": {"date": 2026122, "rows": []}})",
       "the WebUntis answer's date 2026122 is no date YYYYMMDD"},
      {"no such day", R"({"payload": {"date": 20260231, "rows": []}})",
       "the WebUntis answer's date 20260231 is no date YYYYMMDD"},
      {"a next date as text", R"({"payload": {"date": null, "nextDate": "morgen", "rows": []}})",
       "the WebUntis answer's nextDate \"morgen\" is no date YYYYMMDD"},
      {"the next day's rows without their date",
       R"({"payload": {"date": 20261221, "showingNextDate": true, "rows": [{"data": ["1"]}]}})",
       "the WebUntis answer shows the rows of the next day without its date (nextDate)"},
  };
  for (const DataCase& c : dataCases) {
    const Result<MonitorDay> day = ReadMonitorDay(c.answer, settings, kToday, {});
    ASSERT_FALSE(day.has_value()) << c.name;
    EXPECT_EQ(day.error().Text(), c.want) << c.name;
  }
}

// A day the answer does not date is the day asked.
TEST(WebUntisMonitor, AnUndatedAnswerIsTheDayAsked) {
  const Result<MonitorDay> day =
      ReadMonitorDay(R"({"payload": {"date": null, "nextDate": null, "rows": []}})",
                     FixtureSettings("settings-class.json"), kNextDay, {});
  ASSERT_TRUE(day.has_value());
  // No rows is a valid answer, not a failure. The date is still reported, which tells a day
  // without substitutions from a day that was never read.
  EXPECT_TRUE(day->parsed.entries.empty());
  EXPECT_EQ(ShowDates(day->parsed.dates), std::vector<std::string>{"2026-12-22"});
}

}  // namespace
}  // namespace vertretungsbot::import
