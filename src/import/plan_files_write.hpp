#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"

namespace vertretungsbot::import {

struct FileContent {
  std::string name;  // within the directory, no "/"
  std::string text;
};

// Writes every file into `directory` ("" for the working directory) so that a
// reader sees either all old or all new contents: each is written in full to
// a temporary name beside its target first, and only when all are ready are
// they renamed into place; a failed rename undoes the ones before it.
// New files get mode 0666 less the umask. Fails with
// "cannot write DIRECTORY/NAME: REASON" (the system's reason in lower case);
// then every target is as it was and no temporary file is left.
Result<void> ReplaceFilesTogether(const std::string& directory,
                                  const std::vector<FileContent>& files);

}  // namespace vertretungsbot::import
