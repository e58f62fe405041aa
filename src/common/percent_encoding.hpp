#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vertretungsbot {

// Undoes each %XX escape. Fails (nullopt) when a "%" is not followed by two
// hexadecimal digits.
std::optional<std::string> PercentDecodeStrict(std::string_view text);

// Undoes each %XX escape; a "%" that starts none stays as it stands.
std::string PercentDecodeLenient(std::string_view text);

}  // namespace vertretungsbot
