/*
 * Makes a uniquely named directory and clears it away when its owner goes. The path doubles as the
 * ownership flag: a move empties it in the source, so only the last holder removes anything.
 * Removal is best effort and reports no errors.
 */
#include "post_plan/private_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file.hpp"

namespace vertretungsbot::post_plan {

Result<PrivateDirectory> PrivateDirectory::Create() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string parent = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::string pattern = parent + "/vertretungsbot-post-plan.XXXXXX";
  // mkdtemp replaces the six X in place, so `pattern` holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return Fail("cannot make a temporary directory in " + parent + ": " + SystemReason(errno));
  }
  return PrivateDirectory(std::move(pattern));
}

// The exchange leaves the source empty for certain; a plain string move does not promise that.
PrivateDirectory::PrivateDirectory(PrivateDirectory&& other) noexcept
    : path_(std::exchange(other.path_, std::string())) {}

PrivateDirectory::~PrivateDirectory() {
  if (path_.empty()) {
    return;
  }
  // Only files are ever put here (the plan files and their temporary names).
  if (DIR* dir = ::opendir(path_.c_str()); dir != nullptr) {
    // Names are collected first, since whether readdir still lists entries changed during a scan
    // is unspecified.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        names.emplace_back(name);
      }
    }
    for (const std::string& name : names) {
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
  }
  ::rmdir(path_.c_str());
}

}  // namespace vertretungsbot::post_plan
