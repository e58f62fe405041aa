/*
 * Checks the parsers of single setting values against tables of accepted and refused texts. Names
 * are read and written back, while dates, durations, day counts and separators are compared with
 * the values they stand for. Each loop adds its text to the failure message, so that one bad row
 * can be told from the others. A refused text must give an empty optional, which the tests read as
 * false.
 */
#include "config/import_settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "config/config.hpp"
#include "config/post_plan_settings.hpp"

namespace vertretungsbot::config {
namespace {

// The calendar's many names and literals, in a test only.
using namespace std::chrono;  // NOLINT(google-build-using-namespace)

// Each name reads as its value and is written back the same; near misses are no value.
TEST(ValueNamesTest, ReadAndWriteTheSameNames) {
  for (const char* name : {"untis-html", "untis-gpu014", "indiware-mobil"}) {
    const std::optional<ImportFormat> format = ParseImportFormat(name);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(format) << name;
    EXPECT_EQ(FormatName(*format), name);
  }
  for (const char* name : {"auto", "utf-8", "windows-1252"}) {
    const std::optional<TextEncoding> encoding = ParseTextEncoding(name);
    ASSERT_TRUE(encoding) << name;
    EXPECT_EQ(EncodingName(*encoding), name);
  }
  for (const char* name :
       {"hour", "class", "representative", "teacher", "subject", "room", "note", "ignore"}) {
    const std::optional<PlanField> field = ParsePlanField(name);
    ASSERT_TRUE(field) << name;
    EXPECT_EQ(PlanFieldName(*field), name);
  }
  for (const char* name : {"always", "changed", "replace"}) {
    const std::optional<Updates> updates = ParseUpdates(name);
    ASSERT_TRUE(updates) << name;
    EXPECT_EQ(UpdatesName(*updates), name);
  }
  // The round trip alone would still pass if two names had swapped their values in a table, so a
  // few values are pinned here.
  EXPECT_EQ(ParseImportFormat("untis-gpu014"), ImportFormat::kUntisGpu014);
  EXPECT_EQ(ParsePlanField("representative"), PlanField::kRepresentative);
  EXPECT_EQ(ParseUpdates("replace"), Updates::kReplace);

  // Near misses in case, length and blanks: only the exact spelling is a name.
  EXPECT_FALSE(ParseImportFormat("Untis-HTML"));
  EXPECT_FALSE(ParseImportFormat("untis"));
  EXPECT_FALSE(ParseImportFormat(""));
  EXPECT_FALSE(ParseTextEncoding("UTF-8"));
  EXPECT_FALSE(ParseTextEncoding("utf8"));
  EXPECT_FALSE(ParsePlanField("Hour"));
  EXPECT_FALSE(ParsePlanField("lehrer"));
  EXPECT_FALSE(ParseUpdates("Always"));
  EXPECT_FALSE(ParseUpdates("sometimes"));
  EXPECT_FALSE(ParseUpdates(" always"));
}

TEST(ParseWeekdayTest, ReadsEnglishAndGermanNamesInAnyCase) {
  struct Case {
    const char* text;
    weekday want;
  };
  const Case cases[] = {
      {"monday", Monday},       {"Mon", Monday},       {"MO", Monday},
      {"Montag", Monday},       {"tuesday", Tuesday},  {"tue", Tuesday},
      {"tu", Tuesday},          {"Dienstag", Tuesday}, {"di", Tuesday},
      {"WEDNESDAY", Wednesday}, {"wed", Wednesday},    {"we", Wednesday},
      {"mittwoch", Wednesday},  {"Mi", Wednesday},     {"thursday", Thursday},
      {"thu", Thursday},        {"th", Thursday},      {"DONNERSTAG", Thursday},
      {"do", Thursday},         {"friday", Friday},    {"fri", Friday},
      {"Fr", Friday},           {"freitag", Friday},   {"saturday", Saturday},
      {"sat", Saturday},        {"sa", Saturday},      {"Samstag", Saturday},
      {"Sonnabend", Saturday},  {"sunday", Sunday},    {"sun", Sunday},
      {"su", Sunday},           {"sonntag", Sunday},   {"So", Sunday},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWeekday(c.text), c.want) << c.text;
  }
  for (const char* text : {"", "m", "mond", "montags", "mon.", " mon", "1", "lundi", "mo-fr"}) {
    EXPECT_FALSE(ParseWeekday(text)) << text;
  }
}

TEST(ParseDateRangeTest, ReadsRealDatesInOrder) {
  struct Case {
    const char* text;
    year_month_day first, last;
  };
  // 2028 is a leap year, so its 29 February is a real date; the same day of 2027 is refused below.
  const Case cases[] = {
      {"2026-12-24", 2026y / 12 / 24, 2026y / 12 / 24},
      {"2026-12-23..2027-01-06", 2026y / 12 / 23, 2027y / 1 / 6},
      {"2027-03-01..2027-03-01", 2027y / 3 / 1, 2027y / 3 / 1},
      {"2028-02-29", 2028y / 2 / 29, 2028y / 2 / 29},
  };
  for (const Case& c : cases) {
    const std::optional<DateRange> range = ParseDateRange(c.text);
    ASSERT_TRUE(range) << c.text;
    EXPECT_EQ(range->first, c.first) << c.text;
    EXPECT_EQ(range->last, c.last) << c.text;
  }
  // Refused for different reasons: days that do not exist, missing digits, other separators,
  // blanks, a last day before the first, and a missing or a third date.
  for (const char* text :
       {"", "2027-02-29", "2026-13-01", "2026-00-10", "2026-04-31", "2026-1-05", "26-01-05",
        "2026/01/05", "2026-01-05 ", "2027-01-06..2026-12-23", "2026-12-23..", "..2026-12-23",
        "2026-12-23...2027-01-06", "2026-12-23 .. 2027-01-06", "2026-12-23..2027-01-06..2027-02-01",
        "+026-12-23", "2026-12-2x"}) {
    EXPECT_FALSE(ParseDateRange(text)) << text;
  }
}

TEST(ParseDurationTest, ReadsAWholeNumberWithItsUnit) {
  struct Case {
    const char* text;
    seconds want;
  };
  // Leading zeros are allowed, and nine digits pass even with the largest unit. Ten digits are
  // refused below even in seconds.
  const Case cases[] = {
      {"20h", hours(20)}, {"90m", minutes(90)}, {"1s", seconds(1)},
      {"2d", days(2)},    {"007m", minutes(7)}, {"999999999d", days(999999999)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseDuration(c.text), c.want) << c.text;
  }
  // Zero is no duration however it is written, and the unit is one lower-case letter directly
  // after the digits.
  for (const char* text : {"", "20", "h", "0h", "00s", "20H", "20 h", " 20h", "-1h", "+1h", "1.5h",
                           "1w", "20hh", "1000000000s"}) {
    EXPECT_FALSE(ParseDuration(text)) << text;
  }
}

TEST(ParseKeepDaysTest, ReadsOneToTheLimit) {
  EXPECT_EQ(ParseKeepDays("1"), 1);
  EXPECT_EQ(ParseKeepDays("30"), 30);
  // The limit itself is accepted, and a leading zero does not count against it; 36501 is the first
  // number refused.
  EXPECT_EQ(ParseKeepDays("036500"), kMaxKeepDays);
  // The last row has twenty digits, more than 64 bits hold, and must be refused rather than wrap
  // round to a small count.
  for (const char* text :
       {"", "0", "36501", "-1", "+5", "5.0", " 5", "5 ", "abc", "0x10", "99999999999999999999"}) {
    EXPECT_FALSE(ParseKeepDays(text)) << text;
  }
}

TEST(ParseSeparatorTest, TakesOneCharacterOrTheTabEscape) {
  EXPECT_EQ(ParseSeparator(","), ',');
  EXPECT_EQ(ParseSeparator(";"), ';');
  EXPECT_EQ(ParseSeparator("\t"), '\t');
  EXPECT_EQ(ParseSeparator("\\t"), '\t');
  EXPECT_EQ(ParseSeparator(" "), ' ');
  EXPECT_EQ(ParseQuote("'"), '\'');
  EXPECT_EQ(ParseQuote("\""), '"');
  // The section sign is one character but two bytes in UTF-8, so its length refuses it; 0x7f is
  // one byte, just past the last printable character.
  for (const char* text : {"", ",,", "\n", "\r", "\xc2\xa7", "\x7f", "\\n"}) {
    EXPECT_FALSE(ParseSeparator(text)) << text;
    EXPECT_FALSE(ParseQuote(text)) << text;
  }
  // The written-out tab belongs to ParseSeparator alone.
  EXPECT_FALSE(ParseQuote("\\t"));
}

}  // namespace
}  // namespace vertretungsbot::config
