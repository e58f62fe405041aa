#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vertretungsbot::config {

// The "post_plan" section: the settings of the wrapper that posts the
// imported plan.
struct PostPlanSettings {
  std::chrono::seconds MaxAge{20 * 3600};  // "max_age": older plan files are not posted
};

// A whole number of at least 1 (at most nine digits) followed by its unit s,
// m, h or d, without blanks: "20h", "90m". Nullopt for any other text.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

}  // namespace vertretungsbot::config
