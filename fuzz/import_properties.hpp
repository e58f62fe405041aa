#pragma once

// The properties every export reader keeps, whatever the bytes: values are
// valid UTF-8, every entry's date is among the dates the export covers, and
// a text planted where only an absence reason or a day message stands never
// reaches an entry.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "import/formats/reader.hpp"
#include "import/formats/untis_html.hpp"

namespace vertretungsbot::fuzz {

// Letters only, so that planting it changes no separator or markup, and no
// proper prefix of it is also a suffix, so that no new copy forms around a
// planted one.
inline constexpr std::string_view kPlantedMarker = "ZQXREASON";

// The text with every copy of the marker gone, so that the only ones left are
// those planted afterwards.
inline std::string WithoutMarker(std::string_view text) {
  std::string out(text);
  for (std::size_t pos = out.find(kPlantedMarker); pos != std::string::npos;
       pos = out.find(kPlantedMarker)) {
    out.erase(pos, kPlantedMarker.size());
  }
  return out;
}

inline void CheckValue(const std::string& value, bool markerPlanted) {
  FUZZ_CHECK(utf8::IsValid(value));
  if (markerPlanted) {
    FUZZ_CHECK(value.find(kPlantedMarker) == std::string::npos);
  }
}

inline void CheckParsed(const import::ParsedExport& parsed, bool markerPlanted) {
  FUZZ_CHECK(std::is_sorted(parsed.dates.begin(), parsed.dates.end()));
  FUZZ_CHECK(std::adjacent_find(parsed.dates.begin(), parsed.dates.end()) == parsed.dates.end());
  for (const auto& dated : parsed.entries) {
    FUZZ_CHECK(dated.date.ok());
    FUZZ_CHECK(std::binary_search(parsed.dates.begin(), parsed.dates.end(), dated.date));
    const auto& e = dated.entry;
    for (const std::string* value :
         {&e.Hour, &e.Class, &e.Representative, &e.Teacher, &e.Subject, &e.Room, &e.Note}) {
      CheckValue(*value, markerPlanted);
    }
  }
}

// A monitor page's own facts: its column headers and refresh target are UTF-8 too.
inline void CheckParsed(const import::UntisHtmlPage& parsed, bool markerPlanted) {
  CheckParsed(static_cast<const import::ParsedExport&>(parsed), markerPlanted);
  for (const auto& column : parsed.columns) {
    FUZZ_CHECK(utf8::IsValid(column.header));
  }
  FUZZ_CHECK(utf8::IsValid(parsed.refresh));
}

}  // namespace vertretungsbot::fuzz
