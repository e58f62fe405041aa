#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

namespace vertretungsbot::post_plan {

// The bytes of a plan file as they are to be posted: `bytes` without a
// leading UTF-8 byte order mark. Fails, with a text that starts with
// "plan file PATH", when the rest is not UTF-8 (the byte offset in the file,
// and a hint when the file reads as Windows-1252), not one JSON value (line
// and column), or has an entry that fills none of the seven fields (naming
// the keys it has). Everything else, such as a value of the wrong type, is
// left to the tool's own decoding.
Result<std::string> CheckPlanText(std::string_view path, std::string bytes);

}  // namespace vertretungsbot::post_plan
