#pragma once

// Standard output, standard error and the environment, held for a test.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vertretungsbot::support {

// What is written to the file descriptor `fd` (STDOUT_FILENO, STDERR_FILENO)
// goes to a temporary file while the object lives.
class CapturedOutput {
 public:
  explicit CapturedOutput(int fd);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Puts the descriptor back and returns what was written to it meanwhile.
  std::string Finish();

 private:
  void Restore();

  int fd_;
  std::FILE* file_;
  int saved_;
};

// Sets one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sets TZ for the life of the object, and the C library's idea of the local
// zone with it; the caller's zone is back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<ScopedEnv> tz_;
};

// The messages of the log lines in `log`, without their stamps. A line
// without a stamp, or text after the last line feed, fails the calling test.
std::vector<std::string> LogMessages(const std::string& log);

}  // namespace vertretungsbot::support
