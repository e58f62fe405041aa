/*
 * Turns a path into plan text ready for posting, or into one line that says why it cannot be
 * posted. ReadPlanFile first settles what the file is, then opens it and takes size and time from
 * the open descriptor, and checks emptiness, size and age in that order. Only then does
 * CheckPlanText judge the content, so a stale file with broken JSON is reported as stale.
 */
#include "post_plan/plan_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <limits>
#include <string>

#include "post_plan/duration.hpp"
#include "post_plan/plan_text.hpp"

namespace vertretungsbot::post_plan {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Owns one descriptor; copying is deleted so that it is closed once, on whichever return leaves
// ReadPlanFile.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Appends up to `limit` bytes; false on a read error.
bool ReadUpTo(int fd, std::size_t limit, std::string& out) {
  char buffer[65536];
  while (out.size() < limit) {
    const std::size_t want = std::min(sizeof buffer, limit - out.size());
    const ssize_t n = ::read(fd, buffer, want);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::string LocalStamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  return std::string(stamp, length);
}

}  // namespace

// Each started group of three bytes becomes four characters: 3 bytes give 4, and 4 bytes give (4 +
// 2) / 3 * 4 = 8.
std::size_t EncodedSize(std::size_t size) { return (size + 2) / 3 * 4; }

Result<std::string> ReadPlanFile(const std::string& path, const FreshnessRule& rule,
                                 PlanRoute route) {
  const std::string cannotRead = "cannot read plan file " + path;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return Fail(cannotRead + ": no such file");
    }
    if (errno == EACCES) {
      return Fail(cannotRead + ": permission denied");
    }
    return Fail(cannotRead);
  }
  // Checked before opening, since opening a FIFO without a writer would block.
  if (!S_ISREG(info.st_mode)) {
    return Fail(cannotRead + ": not a regular file");
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Fail(errno == EACCES ? cannotRead + ": permission denied" : cannotRead);
  }
  const FileDescriptor file(fd);
  // The path may name another file by now; size and time must come from the one that is read.
  if (::fstat(file.Get(), &info) != 0) {
    return Fail(cannotRead);
  }

  // What is posted is the content without a byte order mark; a file much
  // larger than any argument is not read whole to say so.
  const bool asArgument = route == PlanRoute::kOneArgument;
  std::string bytes;
  const auto fileSize = static_cast<std::size_t>(info.st_size);
  // At most 98301 bytes fit, as they encode to 131068 characters; the limit adds three for the
  // mark and one to notice an excess. A bigger file has only its first three bytes read, enough to
  // find the mark, and then fails the size check below, so its cut text never reaches
  // CheckPlanText.
  const std::size_t readLimit = asArgument ? kMaxArgumentBytes / 4 * 3 + kByteOrderMark.size() + 1
                                           : std::numeric_limits<std::size_t>::max();
  if (!ReadUpTo(file.Get(), fileSize <= readLimit ? readLimit : kByteOrderMark.size(), bytes)) {
    return Fail(cannotRead);
  }
  const bool hasMark = std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark;
  // The file may have grown since fstat, so the larger count is used.
  const std::size_t size = std::max(fileSize, bytes.size()) - (hasMark ? kByteOrderMark.size() : 0);
  if (size == 0) {
    return Fail("plan file " + path + " is empty (a day without entries is [] or -)");
  }
  const std::size_t encodedSize = EncodedSize(size);
  if (asArgument && encodedSize > kMaxArgumentBytes) {
    return Fail("plan file " + path + " is too large: its " + std::to_string(size) +
                " bytes give a " + std::to_string(encodedSize) + "-byte argument, more than the " +
                std::to_string(kMaxArgumentBytes) + " bytes Linux allows");
  }

  const auto changed = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
  // A file from the future has a negative age and passes, as does one exactly maxAge old.
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(rule.now - changed);
  if (age > rule.maxAge) {
    return Fail("plan file " + path + " is stale: it was last changed " +
                LocalStamp(info.st_mtim.tv_sec) + ", " + FormatAge(age) + " ago, and max_age is " +
                FormatDuration(rule.maxAge));
  }
  return CheckPlanText(path, std::move(bytes));
}

}  // namespace vertretungsbot::post_plan
