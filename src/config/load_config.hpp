#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// A key of a mapping that the tool reads (the file's top level, "bot",
// "import", "post_plan") that no row of that mapping knows. A run ignores it,
// as the file has always been read; --check names it.
struct UnknownKey {
  std::string key;
  std::string section;  // the keys that lead to it ("bot", "bot.rooms"), "" for the top level
  std::string nearest;  // the known key it most likely means, or ""

  bool operator==(const UnknownKey&) const = default;
};

// What --check reads of the file: every section, and the keys that a run
// ignores since no row knows them, in the file's order (each once).
struct CheckedConfig {
  Config config;
  std::vector<UnknownKey> unknownKeys;
};

// Reads the file at `path` as ReadConfigFile does with Sections::kAll, and
// fails as it does.
Result<CheckedConfig> ReadConfigFileChecked(const std::string& path);

// Fills Cfg, "bot" only, from kConfigPath. Fails as ReadConfigFile, leaving
// Cfg as it was.
Result<void> LoadConfig();

}  // namespace vertretungsbot::config
