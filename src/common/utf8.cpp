/*
 * Checks, decodes, writes and repairs UTF-8. SequenceLength alone judges what is well formed:
 * FirstInvalid and Sanitize step through a text by the lengths it returns and take 0 for a bad
 * byte, and IsValid rests on FirstInvalid. DecodeAt checks nothing and relies on a length from
 * SequenceLength, while AppendCodePoint goes the other way, from code point to bytes.
 */
#include "common/utf8.hpp"

namespace vertretungsbot::utf8 {
namespace {

// Plain char may be signed, and 0xC3 would then be negative and fail the range comparisons.
unsigned char ByteAt(std::string_view text, std::size_t pos) {
  return static_cast<unsigned char>(text[pos]);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

}  // namespace

std::size_t SequenceLength(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) {
    return 0;
  }
  const unsigned char lead = ByteAt(text, pos);
  if (lead < 0x80U) {
    return 1;
  }
  // The second byte's range is what rules out overlong forms, surrogates and
  // code points above U+10FFFF (RFC 3629, section 4).
  std::size_t length = 0;
  unsigned char secondMin = 0x80U;
  unsigned char secondMax = 0xBFU;
  // C0 and C1 are left out because they could only begin overlong forms of code points below 0x80.
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    if (lead == 0xE0U) {
      // E0 A0 80 is U+0800, the first code point that needs three bytes.
      secondMin = 0xA0U;
    } else if (lead == 0xEDU) {
      // ED 9F BF is U+D7FF; a second byte of A0 would begin the surrogates at U+D800.
      secondMax = 0x9FU;
    }
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    if (lead == 0xF0U) {
      // F0 90 80 80 is U+10000, the first code point that needs four bytes.
      secondMin = 0x90U;
    } else if (lead == 0xF4U) {
      // F4 8F BF BF is U+10FFFF, the last code point.
      secondMax = 0x8FU;
    }
  } else {
    return 0;
  }
  // Keeps the reads below inside the text. pos is less than the size here, so the subtraction
  // cannot wrap.
  if (text.size() - pos < length) {
    return 0;
  }
  const unsigned char second = ByteAt(text, pos + 1);
  if (second < secondMin || second > secondMax) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(ByteAt(text, pos + i))) {
      return 0;
    }
  }
  return length;
}

char32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t length) {
  const unsigned char lead = ByteAt(text, pos);
  if (length <= 1) {
    return lead;
  }
  // The lead byte carries 5, 4 or 3 bits of the code point and each later byte 6. For C3 A4 that
  // is 3, shifted left by 6, with 0x24 added: U+00E4.
  const unsigned leadBits = length == 2 ? 0x1FU : length == 3 ? 0x0FU : 0x07U;
  char32_t codePoint = lead & leadBits;
  for (std::size_t i = 1; i < length; ++i) {
    codePoint = (codePoint << 6) | (ByteAt(text, pos + i) & 0x3FU);
  }
  return codePoint;
}

void AppendCodePoint(std::string& out, char32_t codePoint) {
  // Surrogates and values beyond Unicode have no UTF-8 form; writing them
  // would produce exactly the ill-formed text this module exists to avoid.
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
    codePoint = kReplacementCharacter;
  }
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80U | (codePoint & 0x3FU)));
  } else if (codePoint < 0x10000) {
    // U+2705 splits into 2, 0x1C and 5, which gives E2 9C 85.
    out.push_back(static_cast<char>(0xE0U | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80U | ((codePoint >> 6) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (codePoint & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xF0U | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80U | ((codePoint >> 12) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | ((codePoint >> 6) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (codePoint & 0x3FU)));
  }
}

std::size_t FirstInvalid(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = SequenceLength(text, pos);
    if (length == 0) {
      return pos;
    }
    pos += length;
  }
  return std::string_view::npos;
}

bool IsValid(std::string_view text) { return FirstInvalid(text) == std::string_view::npos; }

std::string Sanitize(std::string_view text) {
  std::string out;
  // A starting size only: a replaced byte grows to three, so the string may still have to grow.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = SequenceLength(text, pos);
    if (length == 0) {
      AppendCodePoint(out, kReplacementCharacter);
      // Moving on by one byte, not by the length the lead promised, keeps a valid character that
      // follows a truncated sequence.
      ++pos;
    } else {
      out.append(text, pos, length);
      pos += length;
    }
  }
  return out;
}

}  // namespace vertretungsbot::utf8
