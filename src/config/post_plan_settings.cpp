/*
 * Splits a duration text into its last character, which picks the seconds per unit, and the count
 * before it, then multiplies the two.
 */
#include "config/post_plan_settings.hpp"

#include "config/value_names.hpp"

namespace vertretungsbot::config {

std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  // Must come first: back() on an empty view is undefined.
  if (text.empty()) {
    return std::nullopt;
  }
  long unit = 0;
  switch (text.back()) {
    case 's':
      unit = 1;
      break;
    case 'm':
      unit = 60;
      break;
    case 'h':
      unit = 3600;
      break;
    case 'd':
      unit = 86400;
      break;
    default:
      return std::nullopt;
  }
  const std::optional<long> count = ParseDecimal(text.substr(0, text.size() - 1));
  if (!count || *count < 1) {
    return std::nullopt;
  }
  // "90m" gives 90 * 60 = 5400 seconds.
  return std::chrono::seconds(*count * unit);
}

}  // namespace vertretungsbot::config
