#pragma once

// A directory of a test's own under the system's temporary directory.

#include <filesystem>
#include <string>
#include <string_view>

namespace vertretungsbot::support {

// Made fresh (mkdtemp, mode 0700) as "PREFIX-XXXXXX" under
// std::filesystem::temp_directory_path(), and removed with all it holds
// when the object ends. Throws std::runtime_error when it cannot be made,
// which fails the test that asked for it.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(std::string_view prefix = "vb-test");
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The directory's path as a text, without a trailing slash.
  std::string Text() const { return path_.string(); }
  // The path of `name` inside it.
  std::string PathOf(std::string_view name) const { return (path_ / name).string(); }

  // Writes `bytes` to `name` inside it, making the folders on the way; the
  // file's path.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The whole contents of `name` inside it ("" when it cannot be read).
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vertretungsbot::support
