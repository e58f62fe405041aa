#include "import/school_calendar.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vertretungsbot::import {

namespace {

std::optional<std::chrono::year_month_day> SchoolDayFrom(
    std::chrono::year_month_day today, std::chrono::days direction,
    const std::vector<std::chrono::weekday>& schoolDays,
    const std::function<bool(std::chrono::year_month_day)>& isFreeDay) {
  std::chrono::sys_days day{today};
  for (int step = 0; step < kSchoolDaySearchDays; ++step) {
    day += direction;
    const std::chrono::weekday weekday{day};
    if (std::find(schoolDays.begin(), schoolDays.end(), weekday) != schoolDays.end() &&
        !isFreeDay(std::chrono::year_month_day{day})) {
      return std::chrono::year_month_day{day};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::chrono::year_month_day> NextSchoolDay(
    std::chrono::year_month_day today, const std::vector<std::chrono::weekday>& schoolDays,
    const std::function<bool(std::chrono::year_month_day)>& isFreeDay) {
  return SchoolDayFrom(today, std::chrono::days{1}, schoolDays, isFreeDay);
}

std::optional<std::chrono::year_month_day> PreviousSchoolDay(
    std::chrono::year_month_day today, const std::vector<std::chrono::weekday>& schoolDays,
    const std::function<bool(std::chrono::year_month_day)>& isFreeDay) {
  return SchoolDayFrom(today, std::chrono::days{-1}, schoolDays, isFreeDay);
}

std::chrono::local_seconds LocalNowOn(std::chrono::year_month_day today) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return std::chrono::local_days{today} + std::chrono::hours{local.tm_hour} +
         std::chrono::minutes{local.tm_min} + std::chrono::seconds{local.tm_sec};
}

std::vector<std::chrono::weekday> WeekdaysMondayToFriday() {
  return {std::chrono::Monday, std::chrono::Tuesday, std::chrono::Wednesday, std::chrono::Thursday,
          std::chrono::Friday};
}

std::string IsoDate(std::chrono::year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace vertretungsbot::import
