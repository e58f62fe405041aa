#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "config/delivery.hpp"
#include "config/import_settings.hpp"

namespace vertretungsbot::post_plan {

// What the wrapper takes from the configuration file.
struct Settings {
  std::chrono::seconds maxAge;                   // post_plan: max_age
  std::optional<config::ImportSettings> import;  // import:, if there is one
  // The account of bot:, for the notice of a failure in its alert room; none
  // when the file is unreadable for the posting run itself.
  config::Account account = {};
};

// The settings of the file at `path`. A file that the posting run itself
// could not read or parse gives the defaults: that run reports it in its own
// words. Fails with the configuration reader's text when the file is sound
// for the run but its "post_plan" or "import" section is not, and, with
// `forImport`, also when the file cannot be read at all.
Result<Settings> ReadSettings(const std::string& path, bool forImport);

}  // namespace vertretungsbot::post_plan
