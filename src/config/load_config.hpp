#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "config/config.hpp"

namespace vertretungsbot::config {

// Where the configuration lives, relative to the working directory.
inline constexpr const char* kConfigPath = "../quellwick/config.yaml";

// Which sections a reader decodes. kBot, for the posting tool: "bot" only,
// every other key ignored, so that no other program's settings can stop a
// post. kAll, for the importer and the wrapper: "import" and "post_plan" too.
enum class Sections { kBot, kAll };

// Reads the first YAML document of `yaml` into a Config. Fails with "failed
// to unmarshal config " and DecodeConfig's description.
Result<Config> ParseConfig(std::string_view yaml, Sections sections = Sections::kBot);

// Reads the file at `path` whole and parses it. Fails with "failed to load
// yaml file " and "open PATH: reason" or "read PATH: reason" (the system's
// reason in lower case) when the file cannot be read, else as ParseConfig.
Result<Config> ReadConfigFile(const std::string& path, Sections sections = Sections::kBot);

// Fills Cfg, "bot" only, from kConfigPath. Fails as ReadConfigFile, leaving
// Cfg as it was.
Result<void> LoadConfig();

}  // namespace vertretungsbot::config
