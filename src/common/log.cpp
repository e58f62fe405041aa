/*
 * Writes stamped log lines to standard error and plain text to standard output. LogLine has
 * FormatLogLine build the line and hands it to WriteAll in one piece. ScopedLogPrefix swaps a
 * process-wide prefix that LogLine reads anew for each message.
 */
#include "common/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace vertretungsbot {
namespace {

// A function-local static is created at first use, so it does not depend on the order in which
// globals are initialised.
std::string& LinePrefix() {
  static std::string prefix;
  return prefix;
}

}  // namespace

std::string FormatLogLine(std::time_t when, std::string_view message) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp, length);
  line.append(message);
  line.push_back('\n');
  return line;
}

void LogLine(std::string_view message) {
  // One write per line, so that lines of concurrent runs sharing a log file
  // never interleave.
  const std::string& prefix = LinePrefix();
  if (prefix.empty()) {
    WriteAll(STDERR_FILENO, FormatLogLine(std::time(nullptr), message));
  } else {
    WriteAll(STDERR_FILENO, FormatLogLine(std::time(nullptr), prefix + std::string(message)));
  }
}

// The replaced prefix is kept for the destructor to put back, so scopes have to end in the reverse
// order of their start.
ScopedLogPrefix::ScopedLogPrefix(std::string prefix)
    : previous_(std::exchange(LinePrefix(), std::move(prefix))) {}

ScopedLogPrefix::~ScopedLogPrefix() { LinePrefix() = std::move(previous_); }

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A result of 0 ends the loop as well, which would otherwise spin without progress.
    if (n <= 0) {
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PrintToStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace vertretungsbot
