/*
 * Checks the GPU014 and master-data readers mostly on rows built in memory, with fixtures for
 * whole files. Row builds a line from the few fields a case cares about, and Read parses it
 * through ParsedOrEmpty; tests of bad input call the reader directly to get at the error. Between
 * them the cases fix which label a row gets, which rows are left out, how periods merge and how
 * errors are worded.
 */
#include "import/formats/untis_gpu014.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/import_fixtures.hpp"

namespace vertretungsbot::import {
namespace {

using testing::ImportFixture;
using testing::ParsedOrEmpty;
using testing::ShowEntries;

ParsedExport Read(const std::string& bytes, const ReadOptions& options = {}) {
  return ParsedOrEmpty(ReadUntisGpu014(bytes, options));
}

// A row of 22 fields with the given ones set (1-based numbers).
std::string Row(const std::vector<std::pair<int, std::string>>& set) {
  std::vector<std::string> fields(22);
  // Field 2 is preset to a valid date so that a case need not name it; a case that sets field 2
  // itself overwrites it.
  fields[1] = "20261221";
  for (const auto& [number, value] : set) {
    // Values go in as they are, without quoting, so a case that wants a quoted field brings its
    // own quotes.
    fields[static_cast<std::size_t>(number - 1)] = value;
  }
  std::string row = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) {
    row += "," + fields[i];
  }
  return row + "\n";
}

TEST(UntisGpu014, TypesAndTheirLabels) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> fields;
    const char* note;  // null: left out
  };
  // The bit values are powers of two: 65536 is bit 16, 131072 is bit 17, and 1048577 is bit 20
  // plus bit 0. In "letter before bits" bit 0 alone would give "Entfall", but the letter W wins.
  // The last case leaves field 15 empty, so the classes of field 19 keep the row from being
  // dropped for want of a class.
  const Case cases[] = {
      {"plain", {{15, "5a"}}, ""},
      {"letter with text",
       {{15, "5a"}, {17, "\"Buch mitbringen\""}, {20, "S"}},
       "Betreuung: Buch mitbringen"},
      {"exchange of teachers", {{15, "5a"}, {20, "~"}}, "Lehrertausch"},
      {"unknown letter as it is", {{15, "5a"}, {20, "Z"}}, "Z"},
      {"letter before bits", {{15, "5a"}, {18, "1"}, {20, "W"}}, "Tausch"},
      {"bit 16 room", {{15, "5a"}, {18, "65536"}}, "Raumänderung"},
      {"bit 20 do not print keeps the row", {{15, "5a"}, {18, "1048577"}}, "Entfall"},
      {"break supervision left out", {{15, "5a"}, {20, "B"}}, nullptr},
      {"break supervision by its bit", {{15, "5a"}, {18, "131072"}}, nullptr},
      {"no class left out", {{17, "Konferenz"}}, nullptr},
      {"substitute classes stand in", {{19, "6b~6c"}}, ""},
  };
  for (const Case& c : cases) {
    const ParsedExport parsed = Read(Row(c.fields));
    if (c.note == nullptr) {
      EXPECT_TRUE(parsed.entries.empty()) << c.name;
      // The row is left out but its date is not: the day remains covered.
      EXPECT_EQ(parsed.dates.size(), 1U) << c.name;
      continue;
    }
    ASSERT_EQ(parsed.entries.size(), 1U) << c.name;
    EXPECT_EQ(parsed.entries[0].entry.Note, c.note) << c.name;
  }
}

TEST(UntisGpu014, ConsecutivePeriodsOfOneSubstitutionMerge) {
  // The row of 5b stands between periods 2 and 3 of 5a and does not break that range, since each
  // key has its own. Period 5 starts anew because 4 is missing, and period 6 stays apart because
  // its substitute differs.
  const std::string rows =
      Row({{3, "1"}, {15, "5a"}, {7, "BAM"}}) + Row({{3, "2"}, {15, "5a"}, {7, "BAM"}}) +
      Row({{3, "2"}, {15, "5b"}, {7, "BAM"}}) + Row({{3, "3"}, {15, "5a"}, {7, "BAM"}}) +
      Row({{3, "5"}, {15, "5a"}, {7, "BAM"}}) + Row({{3, "6"}, {15, "5a"}, {7, "SCH"}});
  EXPECT_EQ(ShowEntries(Read(rows)), (std::vector<std::string>{
                                         "2026-12-21 | 1-3 | 5a | BAM |  |  |  | ",
                                         "2026-12-21 | 2 | 5b | BAM |  |  |  | ",
                                         "2026-12-21 | 5 | 5a | BAM |  |  |  | ",
                                         "2026-12-21 | 6 | 5a | SCH |  |  |  | ",
                                     }));
  ReadOptions apart;
  apart.mergePeriods = false;
  // The same six rows without merging, one entry each.
  EXPECT_EQ(Read(rows, apart).entries.size(), 6U);
}

TEST(UntisGpu014, TabsAndOtherQuotes) {
  ReadOptions options;
  options.separator = '\t';
  options.quote = '\'';
  const ParsedExport parsed =
      Read("1\t'20261221'\t4\t\t\t'MÜL'\t'BAM'\t\t\t\t\t\t\t\t'5a'\t\t'It''s \"ok\"'\t0\t\t\t\t\n",
           options);
  ASSERT_EQ(parsed.entries.size(), 1U);
  // A doubled quote character inside a quoted field stands for one. With ' as the quote, " is
  // ordinary text. Field 18 is "0", which sets no bit, so no label comes before the note.
  EXPECT_EQ(parsed.entries[0].entry.Note, "It's \"ok\"");
}

TEST(UntisGpu014, BadFilesAreErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    char separator;
    const char* error;
  };
  const Case cases[] = {
      {"wrong separator", ImportFixture("untis-gpu014/semicolons/GPU014.TXT"), ',',
       "line 1: 1 field where a GPU014 row has 20 or more (separator ',')"},
      {"tab", "a,b\n", '\t', "line 1: 1 field where a GPU014 row has 20 or more (separator tab)"},
      {"no date", "\n\n" + Row({{2, "2026-12-21"}}), ',',
       "line 3: field 2 \"2026-12-21\" is no date YYYYMMDD"},
      {"impossible date", Row({{2, "20260230"}}), ',',
       "line 1: field 2 \"20260230\" is no date YYYYMMDD"},
      {"binary data", ImportFixture("binary/plan.bin"), ',',
       "byte 8: a NUL byte: binary data, not text"},
      {"empty", "\r\n\r\n", ',', "the file is empty"},
  };
  for (const Case& c : cases) {
    ReadOptions options;
    options.separator = c.separator;
    auto parsed = ReadUntisGpu014(c.bytes, options);
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().Text(), c.error) << c.name;
  }
}

TEST(UntisMasterData, ShortAndLongNames) {
  auto teachers = ReadUntisMasterData(ImportFixture("untis-master-data/GPU004.TXT"), {});
  ASSERT_TRUE(teachers.has_value()) << teachers.error().Text();
  // Compared as a list of pairs, so the file's order has to be kept.
  EXPECT_EQ(*teachers, (std::vector<std::pair<std::string, std::string>>{
                           {"MÜL", "Müller"}, {"BAM", "Bamberger"}, {"SCH", "Schmidt"}}));
  auto rooms = ReadUntisMasterData(ImportFixture("untis-master-data/GPU005.TXT"), {});
  ASSERT_TRUE(rooms.has_value()) << rooms.error().Text();
  EXPECT_EQ(rooms->at(1), (std::pair<std::string, std::string>{"Aula", "Große Aula"}));

  // The first row is good, yet the result is an error: one short row fails the whole file.
  auto bad = ReadUntisMasterData("\"MA\",\"Mathematik\"\n\"DE\"\n", {});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(),
            "line 2: 1 field where a master-data row has 2 or more (separator ',')");
}

}  // namespace
}  // namespace vertretungsbot::import
