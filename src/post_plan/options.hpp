#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vertretungsbot::post_plan {

// The command line after the program's name.
struct Options {
  bool preview = false;
  std::optional<std::string> maxAge;  // --max-age's value, as given
  std::vector<std::string> files;     // TODAY and NEXT_DAY
};

// The options before the files, in any order (--preview, --max-age DURATION
// or --max-age=DURATION), then exactly two files. Anything else after the
// options counts as a file, as it always has. Nothing for a usage error.
std::optional<Options> ParseOptions(const std::vector<std::string>& arguments);

}  // namespace vertretungsbot::post_plan
