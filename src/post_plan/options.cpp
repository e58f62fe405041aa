#include "post_plan/options.hpp"

#include <string_view>

namespace vertretungsbot::post_plan {

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments) {
  constexpr std::string_view kMaxAgeEquals = "--max-age=";
  Options options;
  std::size_t i = 0;
  for (; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--preview") {
      options.preview = true;
    } else if (argument == "--max-age") {
      if (++i == arguments.size()) {
        return std::nullopt;
      }
      options.maxAge = arguments[i];
    } else if (argument.rfind(kMaxAgeEquals, 0) == 0) {
      options.maxAge = argument.substr(kMaxAgeEquals.size());
    } else {
      break;
    }
  }
  options.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  if (options.files.size() != 2) {
    return std::nullopt;
  }
  return options;
}

}  // namespace vertretungsbot::post_plan
