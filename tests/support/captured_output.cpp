/*
 * Changes process-wide state for a test and puts it back: a descriptor redirected to a temporary
 * file, an environment variable, the time zone. The constructors save the old state and the
 * destructors restore it, so overlapping objects for the same state must end in reverse order.
 * LogMessages strips the time stamps from captured log text.
 */
#include "support/captured_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <utility>

namespace vertretungsbot::support {

CapturedOutput::CapturedOutput(int fd) : fd_(fd), file_(std::tmpfile()), saved_(::dup(fd)) {
  EXPECT_NE(file_, nullptr);
  EXPECT_GE(saved_, 0);
  if (file_ != nullptr) {
    std::fflush(nullptr);  // nothing written before belongs to the capture
    ::dup2(::fileno(file_), fd_);
  }
}

CapturedOutput::~CapturedOutput() { Restore(); }

std::string CapturedOutput::Finish() {
  Restore();
  std::string text;
  if (file_ == nullptr) {
    return text;
  }
  // The redirected descriptor shares its offset with file_, so the position is at the end of what
  // was written.
  std::rewind(file_);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
    text.append(buffer, n);
  }
  std::fclose(file_);
  file_ = nullptr;
  return text;
}

void CapturedOutput::Restore() {
  if (saved_ >= 0) {
    // Flushed first, so that buffered output still lands in the capture.
    std::fflush(nullptr);
    ::dup2(saved_, fd_);
    ::close(saved_);
    // Makes a second call do nothing, as when the destructor runs after Finish.
    saved_ = -1;
  }
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name)) {
    // Copied, since setenv may invalidate what getenv returned.
    old_ = old;
  }
  ::setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    ::setenv(name_, old_->c_str(), 1);
  } else {
    ::unsetenv(name_);
  }
}

ScopedTimeZone::ScopedTimeZone(const char* zone) : tz_(std::in_place, "TZ", zone) { ::tzset(); }

ScopedTimeZone::~ScopedTimeZone() {
  // The variable must be back before tzset reads it; left to member destruction, it would be
  // restored only after this body.
  tz_.reset();
  ::tzset();
}

std::vector<std::string> LogMessages(const std::string& log) {
  static const std::regex kStampedLine(
      "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} (.*)");
  std::vector<std::string> messages;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, kStampedLine)) << line;
    messages.push_back(match.size() > 1 ? match[1].str() : line);
  }
  EXPECT_EQ(start, log.size()) << "unterminated line: " << log.substr(start);
  return messages;
}

}  // namespace vertretungsbot::support
