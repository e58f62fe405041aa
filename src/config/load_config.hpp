#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/config.hpp"

namespace vertretungsbot::config {

// Where the configuration lives, relative to the working directory.
inline constexpr const char* kConfigPath = "../quellwick/config.yaml";

// Reads the first YAML document of `yaml` into a Config. Fails with "failed
// to unmarshal config " and DecodeConfig's description.
Result<Config> ParseConfig(std::string_view yaml);

// Reads the file at `path` whole and parses it. Fails with "failed to load
// yaml file " and "open PATH: reason" or "read PATH: reason" (the system's
// reason in lower case) when the file cannot be read, else as ParseConfig.
Result<Config> ReadConfigFile(const std::string& path);

// Fills Cfg from kConfigPath. Fails as ReadConfigFile, leaving Cfg as it was.
Result<void> LoadConfig();

}  // namespace vertretungsbot::config
