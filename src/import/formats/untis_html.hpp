#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "import/formats/reader.hpp"

namespace vertretungsbot::import {

// A title's "(Seite 2 / 5)": page 2 of the 5 pages of its day.
struct PageMark {
  std::chrono::year_month_day date;
  unsigned number = 0;
  unsigned count = 0;

  bool operator==(const PageMark&) const = default;
};

// What only a monitor page tells, beside its entries and dates.
struct UntisHtmlFacts {
  std::vector<ColumnMapping> columns;  // of every plan table, in page order
  std::string refresh;                 // the meta refresh target (the next page), as written
  std::vector<PageMark> pages;         // the titles' page numbers, where they show them
  // The page's "Stand": when its export was written; nullopt when it shows none.
  std::optional<std::chrono::local_seconds> stand;
  // A two-column monitor's subst_001.htm is only a frameset: the src of each
  // of its frames, as written, in page order; then the page has no days.
  std::vector<std::string> frames;
};

struct UntisHtmlPage : ParsedExport, UntisHtmlFacts {};

// One monitor page (subst_001.htm): the days of its div.mon_title and the rows
// of its table.mon_list. Fails on a header that is neither known nor in
// options.columns, naming it. A frameset is read as its frames alone.
Result<UntisHtmlPage> ReadUntisHtml(std::string_view bytes, const ReadOptions& options);

}  // namespace vertretungsbot::import
