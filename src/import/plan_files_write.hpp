#pragma once

#include <string>
#include <vector>

#include "common/result.hpp"

namespace vertretungsbot::import {

struct FileContent {
  std::string name;  // within the directory, no "/"
  std::string text;
};

// Writes every file into `directory` ("" for the working directory) so that
// a reader never sees half a file and a failure leaves no file new beside an
// old one: each is written in full to a temporary name beside its target,
// and only when all are ready are they renamed into place (exchanged, so
// that a failed rename can undo those before it), under an flock of the
// directory so that two writers at once do not mix their files. New files
// get mode 0666 less the umask. Fails with "cannot write DIRECTORY/NAME:
// REASON" (the system's reason in lower case); then every target is as it
// was and no temporary file is left.
Result<void> ReplaceFilesTogether(const std::string& directory,
                                  const std::vector<FileContent>& files);

}  // namespace vertretungsbot::import
