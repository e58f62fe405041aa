#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace vertretungsbot::bench {

// The day the large exports are made for: a Monday, whose next school day
// is the Tuesday after it.
inline constexpr std::chrono::year_month_day kExportToday{
    std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{21}};

struct ExportFile {
  std::string name;   // as the timetable program names it
  std::string bytes;  // as it writes them
};

// The monitor pages of a large school in Windows-1252, as the timetable
// program writes them: teacher view (each substitution under the absent and
// under the substitute teacher), `rowsPerPage` rows each, today on the first
// half of the pages and the next school day on the rest, chained by refresh.
std::vector<ExportFile> UntisMonitorPages(std::size_t pages, std::size_t rowsPerPage);

// A GPU014.TXT of `rows` rows in Windows-1252, commas and double quotes,
// spread evenly over the forty school days around kExportToday; every third
// substitution covers two consecutive periods (two rows).
ExportFile UntisGpu014(std::size_t rows);

// The mobile XML of kExportToday, UTF-8, of at least `bytes` bytes: classes
// with their whole day of lessons (several courses per period), about one in
// twelve lessons changed or with an info text.
ExportFile IndiwareMobilDay(std::size_t bytes);

}  // namespace vertretungsbot::bench
