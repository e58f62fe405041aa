#pragma once

#include <string>
#include <vector>

namespace vertretungsbot::bot {

// One entry of the substitution plan; every field is opaque text.
struct Representation {
  std::string Hour;            // "hour"
  std::string Class;           // "class"
  std::string Representative;  // "representative"
  std::string Teacher;         // "teacher"
  std::string Subject;         // "subject"
  std::string Room;            // "room"
  std::string Note;            // "note"

  bool operator==(const Representation&) const = default;
};

using Day = std::vector<Representation>;

}  // namespace vertretungsbot::bot
