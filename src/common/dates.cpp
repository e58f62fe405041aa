/*
 * Turns date text into a calendar date and reads today's date from the system clock. Both give the
 * same std::chrono type, so the two can be compared directly.
 */
#include "common/dates.hpp"

#include <ctime>

#include "common/digits.hpp"

namespace vertretungsbot {

std::optional<std::chrono::year_month_day> ParseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  int parts[3] = {0, 0, 0};
  std::size_t part = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      // The dashes were checked above, so here they only switch to the next number.
      ++part;
    } else if (IsAsciiDigit(text[i])) {
      parts[part] = parts[part] * 10 + (text[i] - '0');
    } else {
      return std::nullopt;
    }
  }
  const std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                         std::chrono::month{static_cast<unsigned>(parts[1])},
                                         std::chrono::day{static_cast<unsigned>(parts[2])}};
  // Digits alone would let through month 13 or day 00. ok() also knows the length of each month in
  // that year, so 2027-02-29 is refused.
  if (!date.ok()) {
    return std::nullopt;
  }
  return date;
}

std::chrono::year_month_day LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // std::tm counts years from 1900 and months from 0: December 2026 arrives as 126 and 11.
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace vertretungsbot
