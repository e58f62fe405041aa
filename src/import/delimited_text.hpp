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

}  // namespace vertretungsbot::import
