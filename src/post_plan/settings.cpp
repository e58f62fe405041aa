/*
 * Reads the whole configuration and, if that fails, reads only the `bot` part to decide whose
 * error it is: the first error is returned if that part is sound or the import needs the file,
 * else the defaults are.
 */
#include "post_plan/settings.hpp"

#include <utility>

#include "config/load_config.hpp"

namespace vertretungsbot::post_plan {

Result<Settings> ReadSettings(const std::string& path, bool forImport) {
  Result<config::Config> all = config::ReadConfigFile(path, config::Sections::kAll);
  if (all) {
    return Settings{all->PostPlan.MaxAge, std::move(all->Import), config::AccountOf(all->Bot)};
  }
  if (forImport || config::ReadConfigFile(path, config::Sections::kBot)) {
    return tl::unexpected(std::move(all).error());
  }
  return Settings{config::PostPlanSettings{}.MaxAge, std::nullopt, {}};
}

}  // namespace vertretungsbot::post_plan
