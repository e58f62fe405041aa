#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plan/representation.hpp"

namespace vertretungsbot::import {

// What an Untis master-data file names: GPU003 classes, GPU004 teachers,
// GPU005 rooms, GPU006 subjects.
enum class NameKind { kClasses, kTeachers, kRooms, kSubjects };

// The kind of a master-data file by its name ("GPU004.TXT", "/srv/GPU004.txt"),
// or nullopt when its file name holds none of GPU003 to GPU006.
std::optional<NameKind> NameKindOfFile(std::string_view path);

// Long names by short name, per kind.
struct LongNames {
  std::map<NameKind, std::map<std::string, std::string, std::less<>>> byKind;

  // Adds the pairs of one file; a short name seen before keeps its first long
  // name.
  void Add(NameKind kind, const std::vector<std::pair<std::string, std::string>>& pairs);
  bool Empty() const { return byKind.empty(); }
};

// Replaces each short name that `names` knows by its long name: in the class
// (each of a list "5a, 5b"), the representative and the teacher, the room and
// the subject. Other text stays as it is.
void ApplyLongNames(const LongNames& names, plan::Representation& entry);

}  // namespace vertretungsbot::import
