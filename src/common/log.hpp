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

// While it lives, every LogLine's message begins with `prefix`: a run that
// posts into several rooms names the room in each line about it. One at a
// time; the process has one thread.
class ScopedLogPrefix {
 public:
  explicit ScopedLogPrefix(std::string prefix);
  ~ScopedLogPrefix();
  ScopedLogPrefix(const ScopedLogPrefix&) = delete;
  ScopedLogPrefix& operator=(const ScopedLogPrefix&) = delete;

 private:
  std::string previous_;
};

// Writes all of `text` to the file descriptor `fd`, again after a signal;
// stops silently where the descriptor is closed or broken, since there is
// then nothing left to report to.
void WriteAll(int fd, std::string_view text);

// Writes `text` to standard output and flushes it at once, so that it stands
// in order with the log lines when both go to one terminal.
void PrintToStdout(std::string_view text);

}  // namespace vertretungsbot
