#pragma once

#include <chrono>
#include <string>

namespace vertretungsbot::post_plan {

// A duration as it would be written in the configuration: in the largest of
// d, h, m and s that divides it ("20h", "90m", "3601s").
std::string FormatDuration(std::chrono::seconds duration);

// An age in at most two units, rounded down: "3d 2h", "21h 5m", "14m 3s", "9s".
std::string FormatAge(std::chrono::seconds age);

}  // namespace vertretungsbot::post_plan
