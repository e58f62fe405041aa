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

}  // namespace vertretungsbot::config
