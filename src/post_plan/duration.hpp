#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vertretungsbot::post_plan {

// A duration as it would be written in the configuration: in the largest of
// d, h, m and s that divides it ("20h", "90m", "3601s").
std::string FormatDuration(std::chrono::seconds duration);

// An age in at most two units, rounded down: "3d 2h", "21h 5m", "14m 3s", "9s".
std::string FormatAge(std::chrono::seconds age);

// "20h", "90m", "2d", "3600s": digits and one unit. Nothing for anything else.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

}  // namespace vertretungsbot::post_plan
