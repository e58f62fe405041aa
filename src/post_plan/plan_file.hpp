#pragma once

#include <chrono>
#include <string>

#include "common/result.hpp"

namespace vertretungsbot::post_plan {

// Linux takes at most 131072 bytes (MAX_ARG_STRLEN) in one argument, the
// terminating NUL included; beyond that exec fails with a vague message.
inline constexpr std::size_t kMaxArgumentBytes = 131071;

// What a plan file must be besides its content.
struct FreshnessRule {
  std::chrono::seconds maxAge;                // a file changed longer ago is stale
  std::chrono::system_clock::time_point now;  // the moment the age is taken at
};

// Where the plan goes once read: posted in this process, which takes a plan
// of any size, or handed to another program as one Base64 argument.
enum class PlanRoute { kThisProcess, kOneArgument };

// The bytes of the plan file at `path` to post (see CheckPlanText). Fails,
// with the line that says why, when the file is missing, not a regular file,
// unreadable, empty, for `PlanRoute::kOneArgument` too large for one
// argument once Base64-encoded, last changed longer than `rule.maxAge` before
// `rule.now`, or when its content fails CheckPlanText. A failed plan export
// must not be posted as a day without substitutions: nothing here stands for
// an empty day but "[]".
Result<std::string> ReadPlanFile(const std::string& path, const FreshnessRule& rule,
                                 PlanRoute route);

// The length of the Base64 text of `size` bytes.
std::size_t EncodedSize(std::size_t size);

}  // namespace vertretungsbot::post_plan
