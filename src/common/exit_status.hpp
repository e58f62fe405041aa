#pragma once

namespace vertretungsbot {

// The exit statuses that vertretungsbot, vertretungsbot-import and
// vertretungsbot-post-plan share.
inline constexpr int kSucceededStatus = 0;  // sent, checked, previewed, imported
inline constexpr int kFailedStatus = 1;     // a step failed, or --check found a problem
inline constexpr int kUsageStatus = 2;      // the command line asks for nothing the program does

}  // namespace vertretungsbot
