#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vertretungsbot::import {

struct DelimitedRow {
  std::size_t line;  // 1-based
  std::vector<std::string> fields;
};

// The non-blank lines of a separated-values text, split into fields. A field
// that starts with `quote` runs to a quote that is followed by the separator
// or the line's end; inside it a doubled quote is one quote and any other
// quote stays as it is, since how the exports escape quotes is not known.
// Fields are not trimmed.
std::vector<DelimitedRow> SplitDelimited(std::string_view text, char separator, char quote);

// The same rows one at a time, so that a large export is never held split
// whole.
class DelimitedRows {
 public:
  DelimitedRows(std::string_view text, char separator, char quote)
      : text_(text), separator_(separator), quote_(quote) {}

  // The next non-blank line into `row` (reusing its fields' storage), or
  // false after the last.
  bool Next(DelimitedRow& row);

 private:
  std::string_view text_;
  char separator_;
  char quote_;
  std::size_t start_ = 0;
  std::size_t lineNumber_ = 0;
};

}  // namespace vertretungsbot::import
