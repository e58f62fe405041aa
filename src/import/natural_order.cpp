/*
 * Walks two texts in step, one index each: where both stand at a digit, whole runs are compared by
 * value, elsewhere one character of each with ASCII case folded. The first difference decides,
 * then leftover text makes its side larger, and last a byte comparison separates texts that differ
 * only in case or leading zeros.
 */
#include "import/natural_order.hpp"

#include "common/ascii.hpp"
#include "common/digits.hpp"

namespace vertretungsbot::import {
namespace {

std::string_view DigitRun(std::string_view text, std::size_t& at) {
  const std::size_t begin = at;
  while (at < text.size() && IsAsciiDigit(text[at])) {
    ++at;
  }
  return text.substr(begin, at - begin);
}

int CompareNumbers(std::string_view a, std::string_view b) {
  // By value, for any length: leading zeros off, then the longer is larger.
  const auto stripZeros = [](std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    // A run of zeros becomes empty, so "0" equals "00" and is less than "1".
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
  };
  a = stripZeros(a);
  b = stripZeros(b);
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

int CompareNatural(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
      // Equal runs can differ in length ("007", "7"), hence two indexes.
      if (const int order = CompareNumbers(DigitRun(a, i), DigitRun(b, j)); order != 0) {
        return order;
      }
      continue;
    }
    const char x = AsciiLower(a[i]);
    const char y = AsciiLower(b[j]);
    if (x != y) {
      // Unsigned, so that bytes above 0x7F sort after ASCII even where char is signed.
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) {
    return i < a.size() ? 1 : -1;
  }
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

}  // namespace vertretungsbot::import
