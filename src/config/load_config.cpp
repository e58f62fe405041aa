#include "config/load_config.hpp"

#include "common/file.hpp"
#include "config/config_decoder.hpp"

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

Result<void> LoadConfig() {
  VB_TRY_ASSIGN(Cfg, ReadConfigFile(kConfigPath));
  return {};
}

}  // namespace vertretungsbot::config
