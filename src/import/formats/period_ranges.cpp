/*
 * Joins a lesson's consecutive periods while a reader appends its rows. Add looks up the latest
 * range with the same MergeKey and either lengthens that entry in place or appends a new one.
 */
#include "import/formats/period_ranges.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace vertretungsbot::import {
namespace {

// Only a plain number counts as a period; "3-4" or an empty hour gives nullopt and is never
// merged.
std::optional<unsigned long> Period(std::string_view hour) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(hour.data(), hour.data() + hour.size(), value);
  if (hour.empty() || error != std::errc() || end != hour.data() + hour.size()) {
    return std::nullopt;
  }
  return value;
}

// Everything of the entry but its hour.
std::string MergeKey(const DatedEntry& dated) {
  const plan::Representation& e = dated.entry;
  std::string key = std::to_string(static_cast<int>(dated.date.year())) + '-' +
                    std::to_string(static_cast<unsigned>(dated.date.month())) + '-' +
                    std::to_string(static_cast<unsigned>(dated.date.day()));
  for (const std::string* part :
       {&e.Class, &e.Representative, &e.Teacher, &e.Subject, &e.Room, &e.Note}) {
    // The separator keeps "ab" + "c" apart from "a" + "bc".
    key += '\x1F';
    key += *part;
  }
  return key;
}

}  // namespace

void PeriodRanges::Add(std::vector<DatedEntry>& entries, DatedEntry dated) {
  const std::optional<unsigned long> period = Period(dated.entry.Hour);
  if (!period) {
    entries.push_back(std::move(dated));
    return;
  }
  const std::string key = MergeKey(dated);
  const std::size_t hash = std::hash<std::string>{}(key);
  const auto [from, to] = open_.equal_range(hash);
  // Equal hashes do not prove equal keys, so the key is rebuilt from the entry. The stored indexes
  // hold only while nobody reorders or erases entries between calls.
  const auto it = std::find_if(
      from, to, [&](const auto& range) { return MergeKey(entries[range.second.index]) == key; });
  if (it != to && it->second.last + 1 == *period) {
    it->second.last = *period;
    entries[it->second.index].entry.Hour = it->second.first + "-" + dated.entry.Hour;
    return;
  }
  const OpenRange range{entries.size(), dated.entry.Hour, *period};
  // After a gap the new range replaces the old: 1, 2, 5, 6 gives "1-2" and "5-6".
  if (it != to) {
    it->second = range;
  } else {
    open_.emplace(hash, range);
  }
  entries.push_back(std::move(dated));
}

}  // namespace vertretungsbot::import
