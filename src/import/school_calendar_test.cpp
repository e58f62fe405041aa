#include "import/school_calendar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;
using std::chrono::weekday;
using std::chrono::year_month_day;

TEST(SchoolCalendarTest, NextSchoolDaySkipsWeekendsAndFreeDays) {
  struct Case {
    const char* name;
    year_month_day today;
    std::vector<weekday> schoolDays;
    std::vector<year_month_day> free;
    std::optional<year_month_day> want;
  };
  const std::vector<weekday> week = WeekdaysMondayToFriday();
  const Case cases[] = {
      {"monday to tuesday", 2026y / 12 / 21, week, {}, 2026y / 12 / 22},
      {"friday to monday", 2026y / 12 / 18, week, {}, 2026y / 12 / 21},
      {"saturday to monday", 2026y / 12 / 19, week, {}, 2026y / 12 / 21},
      {"a free tuesday", 2026y / 12 / 21, week, {2026y / 12 / 22}, 2026y / 12 / 23},
      {"saturday school",
       2026y / 12 / 18,
       {std::chrono::Monday, std::chrono::Saturday},
       {},
       2026y / 12 / 19},
      {"across the year", 2026y / 12 / 31, week, {2027y / 1 / 1}, 2027y / 1 / 4},
      {"leap day", 2028y / 2 / 28, week, {}, 2028y / 2 / 29},
      {"no school days", 2026y / 12 / 21, {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto isFree = [&c](year_month_day day) {
      return std::find(c.free.begin(), c.free.end(), day) != c.free.end();
    };
    EXPECT_EQ(NextSchoolDay(c.today, c.schoolDays, isFree), c.want);
  }
}

TEST(SchoolCalendarTest, AYearOfHolidaysHasNoNextDay) {
  EXPECT_EQ(
      NextSchoolDay(2026y / 12 / 21, WeekdaysMondayToFriday(), [](year_month_day) { return true; }),
      std::nullopt);
}

TEST(SchoolCalendarTest, IsoDate) {
  EXPECT_EQ(IsoDate(2026y / 1 / 5), "2026-01-05");
  EXPECT_EQ(IsoDate(2026y / 12 / 21), "2026-12-21");
}

}  // namespace
}  // namespace vertretungsbot::import
