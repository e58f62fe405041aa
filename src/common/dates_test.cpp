/*
 * Checks that ISO date parsing accepts real days, a leap day among them, and refuses malformed
 * text and days that do not exist.
 */
#include "common/dates.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot {
namespace {

TEST(ParseIsoDate, RealDatesOnly) {
  using std::chrono::day;
  using std::chrono::year;
  using std::chrono::year_month_day;
  EXPECT_EQ(ParseIsoDate("2026-12-21"), year_month_day(year(2026), std::chrono::December, day(21)));
  EXPECT_EQ(ParseIsoDate("2028-02-29"), year_month_day(year(2028), std::chrono::February, day(29)));
  // The ten-character entries pass the length check and so reach the dash, digit and calendar
  // checks.
  for (const char* bad : {"", "2026-12-32", "2027-02-29", "2026-13-01", "2026-1-01", "26-12-21x",
                          "2026/12/21", "2026-12-2a", "+026-12-21"}) {
    EXPECT_EQ(ParseIsoDate(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace vertretungsbot
