#pragma once

#include <string>

#include "common/result.hpp"

namespace vertretungsbot::post_plan {

// A directory of this process alone (mode 0700) under TMPDIR or /tmp, removed
// with everything in it when the object goes.
class PrivateDirectory {
 public:
  // Fails with "cannot make a temporary directory in DIR: REASON".
  static Result<PrivateDirectory> Create();

  PrivateDirectory(PrivateDirectory&& other) noexcept;
  PrivateDirectory& operator=(PrivateDirectory&&) = delete;
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  ~PrivateDirectory();

  const std::string& Path() const { return path_; }

 private:
  explicit PrivateDirectory(std::string path) : path_(std::move(path)) {}

  std::string path_;  // empty once moved from
};

}  // namespace vertretungsbot::post_plan
