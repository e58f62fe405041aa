#include "post_plan/options.hpp"

#include <string_view>

namespace vertretungsbot::post_plan {

namespace {

// The value of option `name` at arguments[i], given as "NAME VALUE" (i moves
// on to the value) or "NAME=VALUE". False when arguments[i] is not that
// option; a missing value leaves `value` empty.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, std::string_view name,
               std::optional<std::string>& value, bool& missing) {
  const std::string& argument = arguments[i];
  if (argument == name) {
    if (i + 1 == arguments.size()) {
      missing = true;
    } else {
      value = arguments[++i];
    }
    return true;
  }
  if (argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 &&
      argument[name.size()] == '=') {
    value = argument.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool missing = false;
  std::size_t i = 0;
  for (; i < arguments.size() && !missing; ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--preview") {
      options.preview = true;
    } else if (argument == "--from") {
      options.from = true;
    } else if (argument == "--auto") {
      options.autoFrom = true;
    } else if (!TakeValue(arguments, i, "--max-age", options.maxAge, missing) &&
               !TakeValue(arguments, i, "--today", options.today, missing)) {
      break;
    }
  }
  if (missing || (options.from && options.autoFrom)) {
    return std::nullopt;
  }
  options.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (options.files.size() != (options.from ? 0U : 2U)) {
    return std::nullopt;
  }
  return options;
}

}  // namespace vertretungsbot::post_plan
