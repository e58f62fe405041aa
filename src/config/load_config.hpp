#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/config.hpp"

namespace vertretungsbot::config {

// Where the configuration lives, relative to the working directory.
inline constexpr const char* kConfigPath = "../quellwick/config.yaml";

// Reads the first YAML document of `yaml` into a Config. Fails with "failed
// to unmarshal config " and then "yaml: line N: " (or just "yaml: " where no
// line is known) and the problem, for a syntax error, an unknown anchor,
// nesting deeper than 1000 levels or aliases that expand too far for the size
// of the document; or "yaml: unmarshal errors:" with one line per type
// mismatch in document order.
Result<Config> ParseConfig(std::string_view yaml);

// Reads the file at `path` whole and parses it. Fails with "failed to load
// yaml file " and "open PATH: reason" or "read PATH: reason" (the system's
// reason in lower case) when the file cannot be read, else as ParseConfig.
Result<Config> ReadConfigFile(const std::string& path);

// Fills Cfg from kConfigPath, or writes the fatal line and ends the process.
void LoadConfig();

}  // namespace vertretungsbot::config
