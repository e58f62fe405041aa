#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vertretungsbot::plan {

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

// A field with its JSON key and its label in the message.
struct RepresentationField {
  std::string_view key;
  std::string_view label;
  std::string Representation::*member;
};

// The fields in the order the message lists them.
inline constexpr RepresentationField kRepresentationFields[] = {
    {"hour", "Stunde", &Representation::Hour},
    {"class", "Klasse", &Representation::Class},
    {"representative", "Vertreter", &Representation::Representative},
    {"teacher", "Lehrer", &Representation::Teacher},
    {"subject", "Fach", &Representation::Subject},
    {"room", "Raum", &Representation::Room},
    {"note", "Hinweis", &Representation::Note},
};

}  // namespace vertretungsbot::plan
