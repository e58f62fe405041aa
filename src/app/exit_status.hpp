#pragma once

namespace vertretungsbot::app {

// The exit statuses of every mode, as --help states them.
inline constexpr int kSucceededStatus = 0;  // sent, checked without a problem, previewed
inline constexpr int kFailedStatus = 1;     // a step failed, or --check found a problem
inline constexpr int kUsageStatus = 2;      // the command line asks for nothing the tool does

}  // namespace vertretungsbot::app
