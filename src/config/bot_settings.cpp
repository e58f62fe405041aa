/*
 * Turns texts of the bot's settings into checked values, with nullopt for a text that does not
 * fit, and leaves the reporting to the caller. One table of names serves both parsing and naming
 * an Updates.
 */
#include <cstddef>
#include <string>

#include "config/config.hpp"
#include "config/value_names.hpp"

namespace vertretungsbot::config {
namespace {

constexpr NamedValue<Updates> kUpdatesNames[] = {
    {"always", Updates::kAlways},
    {"changed", Updates::kChanged},
    {"replace", Updates::kReplace},
};

}  // namespace

std::optional<Updates> ParseUpdates(std::string_view text) {
  return ValueNamed<Updates>(kUpdatesNames, text);
}

std::string_view UpdatesName(Updates updates) { return NameOf<Updates>(kUpdatesNames, updates); }

std::optional<int> ParseKeepDays(std::string_view text) {
  const std::optional<long> days = ParseDecimal(text);
  if (!days || *days < 1 || *days > kMaxKeepDays) {
    return std::nullopt;
  }
  return static_cast<int>(*days);
}

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

}  // namespace

std::optional<std::string> ParseRoomId(std::string_view text) {
  const std::size_t colon = text.find(':');
  // "!:x" has its colon at 1, so its opaque part is empty. Only the first colon counts: "!a:x:1"
  // passes.
  if (!text.starts_with('!') || colon == std::string_view::npos || colon == 1 ||
      colon + 1 == text.size()) {
    return std::nullopt;
  }
  for (const char c : text) {
    if (IsBlankOrControl(c)) {
      return std::nullopt;
    }
  }
  return std::string(text);
}

}  // namespace vertretungsbot::config
