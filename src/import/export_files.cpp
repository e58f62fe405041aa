/*
 * Finds the export files of one format in a local directory and tells web sources from local ones.
 * ListExportFiles goes through the directory, keeps the names that MatchesExportFileNames accepts
 * and stat reports as regular files, sorts the bare names and only then puts the directory in
 * front. An empty result is an error, so a successful list holds at least one path.
 */
#include "import/export_files.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/ascii.hpp"
#include "common/file.hpp"
#include "import/natural_order.hpp"

namespace vertretungsbot::import {
namespace {

// unique_ptr doesn't call this for a null pointer, so a failed opendir closes nothing.
struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

bool MatchesExportFileNames(std::string_view fileName, const ExportFileNames& names) {
  const std::size_t star = names.pattern.find('*');
  if (star == std::string_view::npos) {
    return EqualsIgnoringAsciiCase(fileName, names.pattern);
  }
  const std::string_view prefix = names.pattern.substr(0, star);
  const std::string_view suffix = names.pattern.substr(star + 1);
  // The length test keeps prefix and suffix from sharing characters: "aba" has 3, fewer than the 4
  // that "ab*ba" needs.
  return fileName.size() >= prefix.size() + suffix.size() &&
         StartsWithIgnoringAsciiCase(fileName, prefix) &&
         EndsWithIgnoringAsciiCase(fileName, suffix);
}

bool IsUrlSource(std::string_view source) {
  return StartsWithIgnoringAsciiCase(source, "http://") ||
         StartsWithIgnoringAsciiCase(source, "https://");
}

Result<std::vector<std::string>> ListExportFiles(const std::string& directory,
                                                 const ExportFileNames& names) {
  const std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
  if (!listing) {
    return Fail("cannot read the directory: " + SystemReason(errno));
  }
  const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
  std::vector<std::string> fileNames;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be 0 before each call.
  errno = 0;
  while (const dirent* item = readdir(listing.get())) {
    if (MatchesExportFileNames(item->d_name, names)) {
      struct stat status {};
      // Directories and devices of a matching name are not the export's.
      if (stat((prefix + item->d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        fileNames.emplace_back(item->d_name);
      }
    }
    // A stat that failed on a skipped entry may have set errno, which would look like a failed
    // readdir at the end.
    errno = 0;
  }
  if (errno != 0) {
    return Fail("cannot read the directory: " + SystemReason(errno));
  }
  if (fileNames.empty()) {
    return Fail("no " + std::string(names.pattern) + " files in the directory");
  }
  // subst_9.htm before subst_10.htm, should an export not pad its numbers.
  std::sort(fileNames.begin(), fileNames.end(),
            [](const std::string& a, const std::string& b) { return CompareNatural(a, b) < 0; });
  std::vector<std::string> paths;
  paths.reserve(fileNames.size());
  for (const std::string& name : fileNames) {
    paths.push_back(prefix + name);
  }
  return paths;
}

}  // namespace vertretungsbot::import
