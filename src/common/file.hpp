#pragma once

#include <cstddef>
#include <string>

#include "common/result.hpp"

namespace vertretungsbot {

// The system's reason for `error` in English whatever the locale, its first
// letter in lower case: "no such file or directory".
std::string SystemReason(int error);

// The whole content of the file at `path`. Fails with "open PATH: REASON" or
// "read PATH: REASON", the system's reason in English with its first letter
// in lower case ("no such file or directory", "is a directory").
Result<std::string> ReadWholeFile(const std::string& path);

// The same for a file of at most `maxBytes`; a longer one (or a device
// without end) fails with "read PATH: larger than LIMIT", LIMIT being
// `limitText`, after reading at most that much.
Result<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes,
                                  const std::string& limitText);

}  // namespace vertretungsbot
