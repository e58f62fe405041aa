#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vertretungsbot::import {

// How far ahead the next school day is looked for; a calendar with none in
// that time is a mistake of its settings.
inline constexpr int kSchoolDaySearchDays = 366;

// The first day after `today` whose weekday is one of `schoolDays` and that
// `isFreeDay` does not name, or nullopt when there is none within
// kSchoolDaySearchDays.
std::optional<std::chrono::year_month_day> NextSchoolDay(
    std::chrono::year_month_day today, const std::vector<std::chrono::weekday>& schoolDays,
    const std::function<bool(std::chrono::year_month_day)>& isFreeDay);

// The last day before `today` that is a school day, as NextSchoolDay finds
// the next.
std::optional<std::chrono::year_month_day> PreviousSchoolDay(
    std::chrono::year_month_day today, const std::vector<std::chrono::weekday>& schoolDays,
    const std::function<bool(std::chrono::year_month_day)>& isFreeDay);

// The school's wall-clock time now, shifted by the days from the local date
// to `today`: the time of day of a run on the day it imports as today.
std::chrono::local_seconds LocalNowOn(std::chrono::year_month_day today);

// Monday to Friday.
std::vector<std::chrono::weekday> WeekdaysMondayToFriday();

// The date as YYYY-MM-DD.
std::string IsoDate(std::chrono::year_month_day date);

}  // namespace vertretungsbot::import
