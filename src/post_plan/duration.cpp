/*
 * Turns a count of seconds into short text by walking one table of units: FormatDuration looks for
 * a single unit that loses nothing, FormatAge for the largest unit that fits.
 */
#include "post_plan/duration.hpp"

#include <cstdint>

namespace vertretungsbot::post_plan {
namespace {

struct Unit {
  char letter;
  std::int64_t seconds;
};

// Must stay ordered from largest to smallest, as both loops return at their first match.
constexpr Unit kUnits[] = {{'d', 86400}, {'h', 3600}, {'m', 60}, {'s', 1}};

}  // namespace

std::string FormatDuration(std::chrono::seconds duration) {
  const std::int64_t total = duration.count();
  for (const Unit& unit : kUnits) {
    // Zero is divisible by 86400 and would give "0d", so it is left to the last return.
    if (total != 0 && total % unit.seconds == 0) {
      return std::to_string(total / unit.seconds) + unit.letter;
    }
  }
  return std::to_string(total) + "s";
}

std::string FormatAge(std::chrono::seconds age) {
  const std::int64_t total = age.count();
  // Stops before the last unit so that i + 1 stays in the table.
  for (std::size_t i = 0; i + 1 < std::size(kUnits); ++i) {
    if (total >= kUnits[i].seconds) {
      std::string text = std::to_string(total / kUnits[i].seconds) + kUnits[i].letter;
      // For 266525 s, 3 days leave 7325 s, which is 2 whole hours; the last 125 s are dropped.
      const std::int64_t rest = total % kUnits[i].seconds / kUnits[i + 1].seconds;
      if (rest != 0) {
        text += " " + std::to_string(rest) + kUnits[i + 1].letter;
      }
      return text;
    }
  }
  return std::to_string(total) + "s";
}

}  // namespace vertretungsbot::post_plan
