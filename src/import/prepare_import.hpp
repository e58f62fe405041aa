#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "import/source_reading.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::import {

// What an import has read and would write.
struct PreparedImport {
  config::ImportFormat format;
  std::vector<ReadDocument> documents;  // every file of every source, in order
  std::vector<std::string> leftOut;     // files in a source's directory not of its export
  // Why today is no school day ("a Saturday"); then nothing is read or
  // selected, and nothing is to be written or posted.
  std::optional<std::string> dayOff;
  std::chrono::year_month_day today, nextDay;
  std::vector<plan::Representation> todayEntries, nextDayEntries;
};

// Reads every source of `settings` and the long-name files, and selects the
// entries of `today` and of the next school day after it. Fails with one
// line's text: "import: no format set (...)", "import: no sources set (...)",
// "import: sources names N links, but webuntis-monitor reads one: ..." before
// any request for a format read from a link, a source's or long-name file's
// failure with its name in front, a stale or dateless export (CheckCurrent),
// an export written too long ago (CheckWrittenRecently), a day of two exports
// (CheckOneExport), a day of numbered pages not all read (CheckPagesComplete),
// or a calendar without school days. On a day off (DayOffReason) it reads no
// more than it needs to tell so.
Result<PreparedImport> PrepareImport(const config::ImportSettings& settings,
                                     std::chrono::year_month_day today, const Fetcher& fetcher);

// Reader options from the settings.
ReadOptions ReadOptionsOf(const config::ImportSettings& settings);

}  // namespace vertretungsbot::import
