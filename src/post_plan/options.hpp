#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vertretungsbot::post_plan {

// The command line after the program's name.
struct Options {
  bool preview = false;
  bool from = false;                  // --from: import the plan, no files
  bool autoFrom = false;              // --auto: --from where there is an import: section
  std::optional<std::string> maxAge;  // --max-age's value, as given
  std::optional<std::string> today;   // --today's value, as given (only with --from or --auto)
  std::vector<std::string> files;     // TODAY and NEXT_DAY
};

// The options before the files, in any order (--preview, --from, --auto,
// --max-age DURATION, --today DATE; a value also after "="), then exactly two
// files, or none after --from; not --from and --auto at once. --today is
// taken with either set (that it needs one is the caller's to say, with a
// reason). Anything else after the options counts as a file, as it always
// has. Nothing for a usage error.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments);

}  // namespace vertretungsbot::post_plan
