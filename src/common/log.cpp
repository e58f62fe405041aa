#include "common/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vertretungsbot {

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
  const std::string line = FormatLogLine(std::time(nullptr), message);
  // One write per line, so that lines of concurrent runs sharing a log file
  // never interleave.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;  // a closed or broken standard error leaves nothing to report to
    }
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace vertretungsbot
