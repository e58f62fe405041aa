#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "config/config_keys.hpp"
#include "config/import_settings.hpp"

namespace vertretungsbot::import {

// The words of vertretungsbot-import's command line, read. Every setting is
// nullopt (or empty) when the command line leaves it to the configuration.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool explain = false;
  std::optional<std::chrono::year_month_day> today;
  std::string outputDir;
  std::optional<std::string> configPath;

  // The options of import: keys, each read by its row of config::kImportKeys
  // as the configuration reads the key: their values, and the rows given.
  config::ImportSettings settings;
  std::vector<const config::KeyRow*> given;
  std::vector<std::string> sources;
};

// Reads the words after the program's name: --today, --output-dir, --config,
// and the option of each import: key that has one. Options take their value as the
// next word or after "=" (--format=untis-html); "--" ends the options. Fails
// with what is wrong: "unknown option --x", "--today needs a value",
// "--today: not a date YYYY-MM-DD: 2026-13-01", "--format: not a format
// (untis-html, untis-gpu014, indiware-mobil, webuntis-monitor): x". Values are read by the
// configuration's parsers, so that both read them alike.
Result<CommandLine> ParseCommandLine(const std::vector<std::string_view>& words);

// The settings with the command line's in place of the configured ones:
// each given setting replaces the configured one (its row's `override`),
// SOURCE arguments replace `sources`, and --column mappings come before the
// configured columns, so that they win for the same header.
config::ImportSettings WithOverrides(config::ImportSettings settings, const CommandLine& line);

}  // namespace vertretungsbot::import
