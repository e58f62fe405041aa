#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vertretungsbot {

// Exactly "YYYY-MM-DD" in ASCII digits, a date of the calendar; nullopt for
// anything else ("2026-1-01", "+026-12-21", "2027-02-29").
std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text);

// Today in the local time zone.
std::chrono::year_month_day LocalToday();

}  // namespace vertretungsbot
