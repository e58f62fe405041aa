#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vertretungsbot {

// One log line: local date and time ("2022/04/05 07:30:09"), a blank, the
// message, a line feed. A multi-line message carries the stamp on its first
// line only.
std::string FormatLogLine(std::time_t when, std::string_view message);

// Writes one line to standard error, stamped with the current local time.
void LogLine(std::string_view message);

}  // namespace vertretungsbot
