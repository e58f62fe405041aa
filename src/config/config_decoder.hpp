#pragma once

#include <string_view>

#include "common/result.hpp"
#include "config/config.hpp"
#include "config/load_config.hpp"
#include "config/unknown_keys.hpp"

namespace vertretungsbot::config {

// Decodes the first YAML document of `yaml` into a Config, by the keys of
// config_keys.hpp that `sections` selects. Fails with "yaml: line N: " (or
// just "yaml: " where no line is known) and the problem, for a syntax error,
// an unknown anchor, nesting deeper than 1000 levels or aliases that expand
// too far for the size of the document; or with "yaml: unmarshal errors:" and
// one line per value of the wrong kind or invalid value, in document order.
// Every key of a mapping of the tables that no row knows is added to
// `unknown`, when given; the Config is the same either way.
Result<Config> DecodeConfig(std::string_view yaml, Sections sections,
                            UnknownKeys* unknown = nullptr);

}  // namespace vertretungsbot::config
