#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/formats/reader.hpp"

namespace vertretungsbot::import {

// Consecutive periods of one lesson as one entry "3-4", as the timetable
// programs print them: an entry whose hour is one period and that equals an
// entry read before in date, class, both teachers, subject, room and note
// (its type and text), the period after that entry's last, extends it. The
// readers of every format that lists a lesson per period share this rule, so
// that the formats agree.
class PeriodRanges {
 public:
  // Appends `dated` to `entries`, or extends the entry of `entries` whose
  // range it continues. `entries` is the same vector on every call.
  void Add(std::vector<DatedEntry>& entries, DatedEntry dated);

 private:
  struct OpenRange {
    std::size_t index;  // in the entries
    std::string first;
    unsigned long last;
  };

  // By the hash of their key alone, the key itself told by the entry: a key
  // held for every entry would be most of a reader's memory.
  std::unordered_multimap<std::size_t, OpenRange> open_;
};

}  // namespace vertretungsbot::import
