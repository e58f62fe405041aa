#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vertretungsbot::post_plan {

// Where the shell's `command -v` finds `program`: a name with a slash as it
// stands if it exists, any other name as the first executable regular file
// of that name in PATH (an empty entry is the working directory; without
// PATH, the shell's default). Nothing when it is not found.
std::optional<std::string> FindProgram(const std::string& program);

// Runs `path` in place of this process with `arguments` (argv[0] first), as
// the shell's exec does: a file without "#!" runs under /bin/sh. Returns only
// on failure, with errno set.
void ExecProgram(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace vertretungsbot::post_plan
