#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/file.hpp"
#include "common/result.hpp"
#include "import/formats/reader.hpp"

namespace vertretungsbot::testing {

// The bytes of a file under tests/fixtures/import/; empty when it cannot be
// read, which the test's expectations then show.
inline std::string ImportFixture(const std::string& relative) {
  auto bytes = ReadWholeFile(std::string(VB_SOURCE_DIR) + "/tests/fixtures/import/" + relative);
  return bytes ? *bytes : std::string();
}

// What a reader made of an export; a refusal fails the calling test, with
// the reader's text, and gives no entries.
template <typename Parsed>
Parsed ParsedOrEmpty(Result<Parsed> parsed) {
  EXPECT_TRUE(parsed.has_value()) << (parsed ? "" : parsed.error().Text());
  return parsed ? std::move(*parsed) : Parsed{};
}

inline std::string ShowDate(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// An entry on one line, its fields apart by " | ": date, hour, class,
// representative, teacher, subject, room, note.
inline std::string ShowEntry(const import::DatedEntry& dated) {
  const auto& e = dated.entry;
  return ShowDate(dated.date) + " | " + e.Hour + " | " + e.Class + " | " + e.Representative +
         " | " + e.Teacher + " | " + e.Subject + " | " + e.Room + " | " + e.Note;
}

inline std::vector<std::string> ShowEntries(const import::ParsedExport& parsed) {
  std::vector<std::string> lines;
  for (const auto& dated : parsed.entries) {
    lines.push_back(ShowEntry(dated));
  }
  return lines;
}

inline std::vector<std::string> ShowDates(const std::vector<std::chrono::year_month_day>& dates) {
  std::vector<std::string> lines;
  for (const auto date : dates) {
    lines.push_back(ShowDate(date));
  }
  return lines;
}

}  // namespace vertretungsbot::testing
