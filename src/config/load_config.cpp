/*
 * Reads the configuration file whole, hands its text to DecodeConfig and puts the failed step,
 * loading or unmarshalling, before an error. The checked reading also gathers unknown keys.
 * LoadConfig fills the global Cfg, so it has to run before code that takes its settings from
 * there.
 */
#include "config/load_config.hpp"

#include <utility>

#include "common/file.hpp"
#include "config/config_decoder.hpp"
#include "config/unknown_keys.hpp"

namespace vertretungsbot::config {

Config Cfg;

Result<Config> ParseConfig(std::string_view yaml, Sections sections) {
  Result<Config> config = DecodeConfig(yaml, sections);
  if (!config) {
    return Fail("failed to unmarshal config " + config.error().Text());
  }
  return config;
}

Result<Config> ReadConfigFile(const std::string& path, Sections sections) {
  Result<std::string> content = ReadWholeFile(path);
  if (!content) {
    return Fail("failed to load yaml file " + content.error().Text());
  }
  return ParseConfig(*content, sections);
}

Result<CheckedConfig> ReadConfigFileChecked(const std::string& path) {
  Result<std::string> content = ReadWholeFile(path);
  if (!content) {
    return Fail("failed to load yaml file " + content.error().Text());
  }
  UnknownKeys unknown;
  // The decoder fills unknown as it goes, so Take comes after it; on a failure the keys found so
  // far are dropped.
  Result<Config> config = DecodeConfig(*content, Sections::kAll, &unknown);
  if (!config) {
    return Fail("failed to unmarshal config " + config.error().Text());
  }
  return CheckedConfig{std::move(*config), unknown.Take()};
}

Result<void> LoadConfig() {
  VB_TRY_ASSIGN(Cfg, ReadConfigFile(kConfigPath));
  return {};
}

}  // namespace vertretungsbot::config
