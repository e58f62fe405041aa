#include "config/unknown_keys.hpp"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "common/ascii.hpp"

namespace vertretungsbot::config {
namespace {

// A key as the admin probably meant to spell it.
std::string Folded(std::string_view key) {
  std::string folded = AsciiLowered(key);
  std::replace(folded.begin(), folded.end(), '-', '_');
  return folded;
}

// The optimal string alignment distance: insertions, deletions,
// replacements and swaps of two neighbours, each 1.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t replace = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + replace});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Longer than any key of the tables by far: a key beyond it is no typo of
// one, and the distance's table stays small.
constexpr std::size_t kLongestLikelyKey = 64;

}  // namespace

std::string NearestKey(std::span<const KeyRow> rows, std::string_view key) {
  if (key.size() > kLongestLikelyKey) {
    return {};
  }
  const std::string folded = Folded(key);
  const KeyRow* nearest = nullptr;
  std::size_t best = 0;
  for (const KeyRow& row : rows) {
    const std::size_t distance = Distance(folded, row.key);
    const std::size_t longer = std::max(folded.size(), row.key.size());
    if (distance * 3 <= longer && (nearest == nullptr || distance < best)) {
      nearest = &row;
      best = distance;
    }
  }
  return nearest == nullptr ? std::string() : std::string(nearest->key);
}

// The dotted path of `section` among the sections below `rows` ("bot",
// "bot.rooms"); empty when it is not among them.
std::string PathOf(const Section& section, std::span<const KeyRow> rows) {
  for (const KeyRow& row : rows) {
    if (row.section == nullptr) {
      continue;
    }
    if (row.section == &section) {
      return std::string(row.key);
    }
    if (std::string below = PathOf(section, row.section->rows); !below.empty()) {
      return std::string(row.key) + "." + below;
    }
  }
  return {};
}

std::string SectionName(const Section& section) { return PathOf(section, kRootKeys); }

void UnknownKeys::Add(const Section& section, std::string_view key) {
  UnknownKey unknown{std::string(key), SectionName(section), {}};
  for (const UnknownKey& known : keys_) {
    if (known.key == unknown.key && known.section == unknown.section) {
      return;  // an alias's copy of a mapping met before
    }
  }
  unknown.nearest = NearestKey(section.rows, key);
  keys_.push_back(std::move(unknown));
}

}  // namespace vertretungsbot::config
