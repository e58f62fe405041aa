#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/file.hpp"
#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "import/formats/formats.hpp"
#include "import/formats/reader.hpp"
#include "support/import_fixtures.hpp"

// Every export under tests/fixtures/import/<format>/, for each format of
// config::kImportFormatNames that is read from files (a format that reads a
// feed of its own has its answers' tests beside its reader), read with its
// format's reader and compared
// whole with the NAME.expected beside it:
//
//   # a comment
//   separator: ;        a reader option (separator: a character or "tab";
//   skip: Pausenaufsicht  skip: the words, comma-separated)
//   dates: 2026-12-21, 2026-12-22
//   2026-12-21 | 3-4 | 5a | BAM | MÜL | DE | 105 | Aufgaben S. 42
//
// one line per entry in the reader's order (date, hour, class,
// representative, teacher, subject, room, note; blanks around each field do
// not count), or instead of dates and entries the reader's error:
//
//   error: line 2: 12 fields where a GPU014 row has 20 or more (separator ',')
//
// A new shape of an export is a fixture and its expected file.
namespace vertretungsbot::import {
namespace {

namespace fs = std::filesystem;

using testing::ShowDate;
using testing::ShowEntry;

// What the table compares of a reader's result.
struct ReadExport {
  std::vector<std::chrono::year_month_day> dates;
  std::vector<DatedEntry> entries;
};

// The one place that reads a fixture: through its format's row.
Result<ReadExport> ReadAs(std::string_view format, std::string_view bytes,
                          const ReadOptions& options) {
  const std::optional<config::ImportFormat> known = config::ParseImportFormat(format);
  if (!known) {
    return tl::unexpected(Error{"no export format named " + std::string(format)});
  }
  Result<ReadDocument> read = ExportFormatOf(*known).read(bytes, options);
  if (!read) {
    return tl::unexpected(std::move(read).error());
  }
  return ReadExport{std::move(read->content.dates), std::move(read->content.entries)};
}

std::string Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(Trimmed(text.substr(start, end - start)));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

// An entry line with its fields trimmed and set apart by " | ", so that an
// empty note needs no blank at the line's end; empty where the line does not
// hold the eight fields.
std::string EntryLine(std::string_view line) {
  const std::vector<std::string> fields = Split(line, '|');
  if (fields.size() != 8) {
    return {};
  }
  std::string out = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i) {
    out += " | " + fields[i];
  }
  return out;
}

struct Expected {
  ReadOptions options;
  std::string error;  // the reader's refusal, or empty
  std::vector<std::string> dates;
  std::vector<std::string> entries;
};

// An expected file; fails on a line it does not understand, naming it.
Result<Expected> ParseExpected(const std::string& text) {
  Expected expected;
  bool hasDates = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::string at = "line " + std::to_string(number) + ": ";
    if (line.empty() || line.front() == '#') {
      continue;
    }
    if (line.rfind("error: ", 0) == 0) {
      expected.error = line.substr(7);
    } else if (line.rfind("dates:", 0) == 0) {
      hasDates = true;
      expected.dates = Split(line.substr(6), ',');
    } else if (line.rfind("separator: ", 0) == 0) {
      const std::string value = line.substr(11);
      if (value != "tab" && value.size() != 1) {
        return Fail(at + "a separator is one character or \"tab\"");
      }
      expected.options.separator = value == "tab" ? '\t' : value.front();
    } else if (line.rfind("skip:", 0) == 0) {
      std::vector<std::string> words = Split(line.substr(5), ',');
      std::erase(words, std::string());
      expected.options.skip = std::move(words);
    } else if (const std::string entry = EntryLine(line); !entry.empty()) {
      expected.entries.push_back(entry);
    } else {
      return Fail(at + "neither a comment, an option, dates, an error nor an entry of 8 fields");
    }
  }
  if (expected.error.empty() == !hasDates) {
    return Fail("either an error or the dates, not both, not neither");
  }
  if (!expected.error.empty() && !expected.entries.empty()) {
    return Fail("entries beside an error");
  }
  return expected;
}

// The fixtures of a format's folder and its subfolders, in name order: every
// file but the expected ones.
std::vector<fs::path> FixturesOf(const fs::path& folder) {
  std::vector<fs::path> fixtures;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file() && it->path().extension() != ".expected") {
      fixtures.push_back(it->path());
    }
  }
  std::sort(fixtures.begin(), fixtures.end());
  return fixtures;
}

// Absence reasons and day messages never become entries, whatever a fixture
// expects.
constexpr std::string_view kNeverInAnEntry[] = {"krank", "Fortbildung", "Arzttermin", "Abwesende"};

TEST(ExportFixtures, EachReadsAsItsExpectedFileSays) {
  const fs::path root = fs::path(VB_SOURCE_DIR) / "tests" / "fixtures" / "import";
  for (const auto& [format, value] : config::kImportFormatNames) {
    if (ExportFormatOf(value).read == nullptr) {
      continue;
    }
    const std::vector<fs::path> fixtures = FixturesOf(root / format);
    EXPECT_FALSE(fixtures.empty()) << (root / format) << " holds no fixtures";
    for (const fs::path& fixture : fixtures) {
      const std::string name = fs::relative(fixture, root).string();
      SCOPED_TRACE(name);
      const fs::path expectedPath = fs::path(fixture).replace_extension(".expected");
      auto expectedText = ReadWholeFile(expectedPath.string());
      if (!expectedText) {
        ADD_FAILURE() << name << " has no expected file " << expectedPath.filename();
        continue;
      }
      auto expected = ParseExpected(*expectedText);
      if (!expected) {
        ADD_FAILURE() << expectedPath.filename() << ": " << expected.error().Text();
        continue;
      }
      auto bytes = ReadWholeFile(fixture.string());
      if (!bytes) {
        ADD_FAILURE() << bytes.error().Text();
        continue;
      }

      const auto started = std::chrono::steady_clock::now();
      auto read = ReadAs(format, *bytes, expected->options);
      EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << name;
      if (!expected->error.empty()) {
        EXPECT_EQ(read ? "(read without an error)" : read.error().Text(), expected->error) << name;
        continue;
      }
      if (!read) {
        ADD_FAILURE() << name << ": " << read.error().Text();
        continue;
      }
      std::vector<std::string> dates;
      for (const auto date : read->dates) {
        dates.push_back(ShowDate(date));
      }
      EXPECT_EQ(dates, expected->dates) << name;
      std::vector<std::string> entries;
      for (const DatedEntry& dated : read->entries) {
        const std::string line = ShowEntry(dated);
        entries.push_back(EntryLine(line).empty() ? "(a value holds \"|\") " + line
                                                  : EntryLine(line));
        for (const std::string_view word : kNeverInAnEntry) {
          EXPECT_EQ(line.find(word), std::string::npos) << name << ": " << line;
        }
      }
      EXPECT_EQ(entries, expected->entries) << name;
    }
  }
}

// Each expected file belongs to a fixture: one left behind by a renamed or
// removed export would otherwise check nothing.
TEST(ExportFixtures, NoExpectedFileWithoutItsFixture) {
  const fs::path root = fs::path(VB_SOURCE_DIR) / "tests" / "fixtures" / "import";
  for (const auto& [format, value] : config::kImportFormatNames) {
    if (ExportFormatOf(value).read == nullptr) {
      continue;
    }
    const std::vector<fs::path> fixtures = FixturesOf(root / format);
    std::error_code error;
    for (fs::recursive_directory_iterator it(root / format, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() != ".expected") {
        continue;
      }
      const bool hasFixture = std::any_of(fixtures.begin(), fixtures.end(), [&](const fs::path& f) {
        return fs::path(f).replace_extension(".expected") == it->path();
      });
      EXPECT_TRUE(hasFixture) << fs::relative(it->path(), root) << " belongs to no fixture";
    }
  }
}

}  // namespace
}  // namespace vertretungsbot::import
