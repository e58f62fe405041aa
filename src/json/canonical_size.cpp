/*
 * Computes the length of a string's canonical JSON form without building it. CanonicalStringSize
 * starts from the two quotation marks and walks the text once; AsciiSize prices the bytes below
 * 0x80, and utf8::SequenceLength tells how many bytes to take otherwise.
 */
#include "json/canonical_size.hpp"

#include "common/utf8.hpp"

namespace vertretungsbot::json {
namespace {

constexpr std::size_t kQuotesSize = 2;
constexpr std::size_t kShortEscapeSize = 2;    // \n
constexpr std::size_t kUnicodeEscapeSize = 6;  // \u0001
constexpr std::size_t kReplacementSize = 3;    // U+FFFD in UTF-8

std::size_t AsciiSize(char c) {
  switch (c) {
    case '"':
    case '\\':
    case '\b':
    case '\f':
    case '\n':
    case '\r':
    case '\t':
      return kShortEscapeSize;
    default:
      return static_cast<unsigned char>(c) < 0x20U ? kUnicodeEscapeSize : 1;
  }
}

}  // namespace

std::size_t CanonicalStringSize(std::string_view text) {
  std::size_t size = kQuotesSize;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80U) {
      size += AsciiSize(text[pos]);
      ++pos;
      continue;
    }
    const std::size_t length = utf8::SequenceLength(text, pos);
    // Stepping one byte prices each stray byte separately: E2 9C before "z" adds 3 + 3.
    if (length == 0) {
      size += kReplacementSize;
      ++pos;
    } else {
      size += length;
      pos += length;
    }
  }
  return size;
}

}  // namespace vertretungsbot::json
