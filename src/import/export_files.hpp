#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vertretungsbot::import {

// The file names of one export format in a directory, as a pattern with at
// most one "*" for any text ("subst_*.htm", "GPU014.TXT"), matched without
// regard to ASCII case: exports come from Windows machines.
struct ExportFileNames {
  std::string_view pattern;
};

bool MatchesExportFileNames(std::string_view fileName, const ExportFileNames& names);

// Whether a source names a web server's file rather than a local one.
bool IsUrlSource(std::string_view source);

// The paths of the regular files (or links to them) in `directory` that
// match `names`, in natural order of their names. Fails with "cannot read the directory:
// REASON", or "no NAMES files in the directory" when there are none.
Result<std::vector<std::string>> ListExportFiles(const std::string& directory,
                                                 const ExportFileNames& names);

}  // namespace vertretungsbot::import
