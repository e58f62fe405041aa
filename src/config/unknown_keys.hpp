#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_keys.hpp"
#include "config/load_config.hpp"

namespace vertretungsbot::config {

// The known key of `rows` nearest to `key` by edit distance (letters
// inserted, deleted, replaced or two swapped; ASCII case and '-' for '_' are
// free), the first of the table's order among equals; "" when none is near,
// that is, when more than a third of the longer key would change.
std::string NearestKey(std::span<const KeyRow> rows, std::string_view key);

// The keys that lead to `section` from the top level, joined by "." ("bot",
// "bot.rooms"); "" for the top level itself.
std::string SectionName(const Section& section);

// Collects the unknown keys as the decoder meets them, each once.
class UnknownKeys {
 public:
  void Add(const Section& section, std::string_view key);
  std::vector<UnknownKey> Take() { return std::move(keys_); }

 private:
  std::vector<UnknownKey> keys_;
};

}  // namespace vertretungsbot::config
