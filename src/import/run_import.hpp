#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "http/timeouts.hpp"

namespace vertretungsbot::import {

// One import: where the export is, how to read it, which day is today, where
// the two plan files go.
struct ImportRequest {
  config::ImportSettings settings;
  std::chrono::year_month_day today;
  std::string outputDir;    // "" or "." for the working directory
  http::Timeouts timeouts;  // of each request to a URL source
};

struct ImportSummary {
  std::string line;  // the success log line's message
  std::string days;  // its part after the format: "N entries for today DATE, ..."
  std::size_t todayEntries = 0, nextDayEntries = 0;
  std::chrono::year_month_day today, nextDay;
  // Today is no school day: `days` says why ("today 2026-12-26 is no school
  // day (a Saturday)"), `line` adds that nothing was imported; no plan files.
  bool dayOff = false;
};

// The texts of the two plan files of an import, and its summary.
struct ImportedPlan {
  ImportSummary summary;
  std::string today;    // today.json
  std::string nextDay;  // next-day.json
};

// What RunImport does but write the files: reads every source, selects today
// and the next school day and gives the two plan files' texts. Fails as
// RunImport does.
Result<ImportedPlan> ImportPlan(const config::ImportSettings& settings,
                                std::chrono::year_month_day today, const http::Timeouts& timeouts);

// Reads every source, selects today and the next school day, writes
// today.json and next-day.json into outputDir (temporary names, then renamed,
// both ready before either rename). Fails with the one log line's text, which
// names the source and what is wrong (a read, fetch or parse error, a file of
// another format, a stale export, no usable setting); then nothing was
// written and the two files are exactly as they were. On a day off nothing
// is written either, and the summary says so.
Result<ImportSummary> RunImport(const ImportRequest& request);

struct PreparedImport;

// "imported FORMAT: N entries for today DATE, M entries for the next day
// DATE" ("1 entry").
std::string SummaryLine(const PreparedImport& prepared);

// "today DATE is no school day (REASON)".
std::string DayOffLine(const PreparedImport& prepared);

// "N entries for today DATE, M entries for the next day DATE".
std::string DaysLine(const PreparedImport& prepared);

}  // namespace vertretungsbot::import
