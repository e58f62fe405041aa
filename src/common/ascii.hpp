#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot {

// ASCII letter case only: protocol words, scheme and host names, HTML tag
// names. Every byte outside A-Z stays as it is, so UTF-8 passes unchanged.

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowered(std::string_view text);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

bool EndsWithIgnoringAsciiCase(std::string_view text, std::string_view suffix);

// Whether `text` holds `word` anywhere, in any mix of ASCII case.
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view word);

}  // namespace vertretungsbot
