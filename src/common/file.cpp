/*
 * Reads a whole file into a string through the POSIX calls, with an optional size limit, and words
 * failures for the log. The overload without a limit passes the largest possible string size, so
 * both share one read loop.
 */
#include "common/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ascii.hpp"

namespace vertretungsbot {
namespace {

// As "open PATH: no such file or directory".
std::string DescribeFailure(std::string_view operation, const std::string& path, int error) {
  return std::string(operation) + " " + path + ": " + SystemReason(error);
}

}  // namespace

std::string SystemReason(int error) {
  // Null for a number the C library does not know, which then reads like "errno 9999".
  const char* reason = strerrordesc_np(error);
  std::string text = reason != nullptr ? reason : "errno " + std::to_string(error);
  if (!text.empty()) {
    text.front() = AsciiLower(text.front());
  }
  return text;
}

Result<std::string> ReadWholeFile(const std::string& path) {
  return ReadWholeFile(path, std::string().max_size(), {});
}

Result<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes,
                                  const std::string& limitText) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Fail(DescribeFailure("open", path, errno));
  }

  std::string content;
  struct stat info {};
  // The size only saves reallocations. Reading goes on to the end of the file whatever fstat said,
  // so pipes and growing files work too.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(std::min(static_cast<std::size_t>(info.st_size), maxBytes));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      // content never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 10 and 8
      // bytes held, 2 more pass and 3 fail.
      if (static_cast<std::size_t>(n) > maxBytes - content.size()) {
        ::close(fd);
        return Fail("read " + path + ": larger than " + limitText);
      }
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      return Fail(DescribeFailure("read", path, error));
    }
  }
  ::close(fd);
  return content;
}

}  // namespace vertretungsbot
