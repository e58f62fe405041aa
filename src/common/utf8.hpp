#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vertretungsbot::utf8 {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

// Length in bytes of the well-formed UTF-8 sequence that starts at text[pos]
// (no overlong forms, no surrogates, nothing above U+10FFFF), or 0 when the
// byte there does not start one.
std::size_t SequenceLength(std::string_view text, std::size_t pos);

// The code point of the well-formed sequence at text[pos]; `length` must be
// what SequenceLength returned for it.
char32_t DecodeAt(std::string_view text, std::size_t pos, std::size_t length);

void AppendCodePoint(std::string& out, char32_t codePoint);

// The offset of the first byte that is not part of a well-formed sequence,
// or npos when there is none.
std::size_t FirstInvalid(std::string_view text);

bool IsValid(std::string_view text);

// The text with each byte that is not part of a well-formed sequence replaced
// by U+FFFD.
std::string Sanitize(std::string_view text);

}  // namespace vertretungsbot::utf8
