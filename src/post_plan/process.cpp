/*
 * Finds a program as the shell would and replaces this process with it. FindProgram returns a path
 * that contains a slash, which ExecProgram needs so that execvp does not search PATH a second
 * time.
 */
#include "post_plan/process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vertretungsbot::post_plan {
namespace {

// dash's PATH when none is set.
constexpr std::string_view kDefaultPath =
    "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// Directories often have the execute bit too, so the regular-file test is needed.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) {
    struct stat info {};
    // Existence is enough here; a file that cannot be run shows up when exec fails.
    if (::stat(program.c_str(), &info) == 0) {
      return program;
    }
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  const std::string_view entries = path != nullptr ? std::string_view(path) : kDefaultPath;
  std::size_t start = 0;
  for (;;) {
    // For "/bin::/opt" the entries are "/bin", "" and "/opt"; at the last one find gives npos,
    // which min turns into the length. A PATH set to nothing gives one empty entry.
    const std::size_t end = std::min(entries.find(':', start), entries.size());
    const std::string_view directory = entries.substr(start, end - start);
    const std::string candidate =
        directory.empty() ? program : std::string(directory) + "/" + program;
    if (IsExecutableFile(candidate)) {
      return directory.empty() ? "./" + program : candidate;
    }
    if (end == entries.size()) {
      return std::nullopt;
    }
    start = end + 1;
  }
}

void ExecProgram(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  // execvp finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  // The path has a slash: execvp searches nothing, but runs a script
  // without "#!" under /bin/sh, as the shell would.
  ::execvp(path.c_str(), argv.data());
}

}  // namespace vertretungsbot::post_plan
