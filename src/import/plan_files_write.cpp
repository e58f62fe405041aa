#include "import/plan_files_write.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file.hpp"

namespace vertretungsbot::import {
namespace {

std::string PathIn(const std::string& directory, const std::string& name) {
  if (directory.empty()) {
    return name;
  }
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Writes `text` to a new temporary file beside `target`; its path goes into
// `temporary`. Fails with the system's reason.
Result<void> WriteTemporary(const std::string& directory, const FileContent& file,
                            std::string& temporary) {
  std::string pattern = PathIn(directory, "." + file.name + ".XXXXXX");
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return Fail(SystemReason(errno));
  }
  temporary = pattern;
  int error = 0;
  if (fchmod(fd, 0666 & ~CurrentUmask()) != 0) {
    error = errno;
  }
  for (std::size_t written = 0; error == 0 && written < file.text.size();) {
    const ssize_t n = write(fd, file.text.data() + written, file.text.size() - written);
    if (n < 0 && errno != EINTR) {
      error = errno;
    } else if (n > 0) {
      written += static_cast<std::size_t>(n);
    }
  }
  if (error == 0 && fsync(fd) != 0) {
    error = errno;
  }
  if (close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    return Fail(SystemReason(error));
  }
  return {};
}

// How a target was put into place, so that it can be undone.
enum class Placed { kNothing, kExchanged, kCreated };

// Puts `temporary` at `target`: exchanged with an existing target, whose old
// content then sits at `temporary`, or renamed to a new one.
Result<Placed> Place(const std::string& temporary, const std::string& target) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    return Placed::kExchanged;
  }
  if (errno == ENOENT) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return Placed::kCreated;
    }
    return Fail(SystemReason(errno));
  }
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system that cannot exchange: a plain rename is still atomic
    // for this one file, but cannot be undone.
    if (rename(temporary.c_str(), target.c_str()) == 0) {
      return Placed::kNothing;
    }
  }
  return Fail(SystemReason(errno));
}

void Undo(Placed placed, const std::string& temporary, const std::string& target) {
  if (placed == Placed::kExchanged) {
    renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
  } else if (placed == Placed::kCreated) {
    rename(target.c_str(), temporary.c_str());
  }
}

}  // namespace

Result<void> ReplaceFilesTogether(const std::string& directory,
                                  const std::vector<FileContent>& files) {
  std::vector<std::string> temporaries;
  const auto removeTemporaries = [&temporaries] {
    for (const std::string& path : temporaries) {
      if (!path.empty()) {
        unlink(path.c_str());
      }
    }
  };
  for (const FileContent& file : files) {
    temporaries.emplace_back();
    if (Result<void> written = WriteTemporary(directory, file, temporaries.back()); !written) {
      removeTemporaries();
      return Fail("cannot write " + PathIn(directory, file.name) + ": " + written.error().Text());
    }
  }
  for (const FileContent& file : files) {
    struct stat status {};
    if (const std::string target = PathIn(directory, file.name);
        lstat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      removeTemporaries();
      return Fail("cannot write " + target + ": " + SystemReason(EISDIR));
    }
  }
  // Two imports at once must not leave one's today beside the other's next
  // day: the renames of one happen while it holds the directory's lock.
  const int directoryFd =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd >= 0) {
    while (flock(directoryFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  const auto unlockDirectory = [directoryFd] {
    if (directoryFd >= 0) {
      close(directoryFd);
    }
  };
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string target = PathIn(directory, files[i].name);
    Result<Placed> done = Place(temporaries[i], target);
    if (!done) {
      for (std::size_t j = placed.size(); j-- > 0;) {
        Undo(placed[j], temporaries[j], PathIn(directory, files[j].name));
      }
      unlockDirectory();
      removeTemporaries();
      return Fail("cannot write " + target + ": " + done.error().Text());
    }
    placed.push_back(*done);
  }
  unlockDirectory();
  // What is left at the temporary names is the old content, or nothing.
  removeTemporaries();
  return {};
}

}  // namespace vertretungsbot::import
