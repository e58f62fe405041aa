/*
 * Reads a whole number from one to nine ASCII digits; a sign, a blank or a tenth digit gives no
 * value, while leading zeros are accepted.
 */
#include "config/value_names.hpp"

#include "common/digits.hpp"

namespace vertretungsbot::config {

std::optional<long> ParseDecimal(std::string_view text) {
  constexpr std::size_t kMaxDigits = 9;  // never overflows, whatever the unit
  if (text.empty() || text.size() > kMaxDigits) {
    return std::nullopt;
  }
  long value = 0;
  for (char c : text) {
    if (!IsAsciiDigit(c)) {
      return std::nullopt;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace vertretungsbot::config
