/*
 * Undoes percent escapes in a single pass, in a strict and a lenient form that share EscapedByte.
 * They differ only in their answer to a "%" without two hexadecimal digits after it: one gives up,
 * the other copies it.
 */
#include "common/percent_encoding.hpp"

#include <cstddef>

#include "common/digits.hpp"

namespace vertretungsbot {
namespace {

// The byte of the escape at text[pos], or -1 when none starts there.
int EscapedByte(std::string_view text, std::size_t pos) {
  // Both digits must lie inside the text: in "a%4" the "%" is at 1, and 1 + 2 reaches the size 3.
  if (text[pos] != '%' || pos + 2 >= text.size()) {
    return -1;
  }
  const int high = HexDigitValue(text[pos + 1]);
  const int low = HexDigitValue(text[pos + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

std::optional<std::string> PercentDecodeStrict(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    const int byte = EscapedByte(text, i);
    if (byte < 0) {
      return std::nullopt;
    }
    out.push_back(static_cast<char>(byte));
    // Skips the two digits. Decoded bytes are not looked at again, so "%2541" gives "%41" and not
    // "A".
    i += 2;
  }
  return out;
}

std::string PercentDecodeLenient(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int byte = text[i] == '%' ? EscapedByte(text, i) : -1;
    if (byte < 0) {
      // Only the "%" is copied, and the next byte may start an escape: "%%41" gives "%A".
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(byte));
    i += 2;
  }
  return out;
}

}  // namespace vertretungsbot
