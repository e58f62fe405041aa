/*
 * Makes plan entries from small tables of German values and packs a plan into the argument form
 * that the program's decoder takes. Values are picked by entry index modulo table size, so a plan
 * of a given length is the same on each run, and its content repeats after 840 entries.
 */
#include "bench/plan_fixture.hpp"

#include <array>
#include <string_view>

#include "common/base64.hpp"
#include "json/writer.hpp"

namespace vertretungsbot::bench {
namespace {

constexpr std::array<std::string_view, 6> kClasses = {"5a", "6b", "7c", "8d", "9e", "Q1"};
constexpr std::array<std::string_view, 5> kPeople = {"Frau Müller", "Herr Öztürk", "Frau Weiß",
                                                     "Herr Schäfer", "Frau Jäger-Ließ"};
constexpr std::array<std::string_view, 5> kSubjects = {"Mathematik", "Deutsch", "Englisch",
                                                       "Erdkunde", "Sport"};
constexpr std::array<std::string_view, 4> kRooms = {"A 012", "B 1.07", "Turnhalle", "R 204"};
// The last note carries inline markup and quotes, which gives the JSON writer and the HTML steps
// something to handle.
constexpr std::array<std::string_view, 4> kNotes = {
    "Aufgaben im Buch S. 54, Nr. 3–7",
    "entfällt",
    "Vokabeltest wird verschoben – bitte Hefte mitbringen",
    "<i>Raumänderung</i>, siehe <a href=\"https://schule.example/plan\">Plan</a>",
};

}  // namespace

plan::Day MakeDay(std::size_t count) {
  plan::Day day;
  day.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    plan::Representation entry;
    entry.Hour = std::to_string(i % 8 + 1);
    // Every third entry is a double period: i = 3 gives "4-5", i = 15 gives "8-9".
    if (i % 3 == 0) {
      entry.Hour += '-';
      entry.Hour += std::to_string(i % 8 + 2);
    }
    entry.Class = kClasses[i % kClasses.size()];
    entry.Representative = i % 7 == 0 ? "" : kPeople[i % kPeople.size()];
    // The offset of 2 in a table of five keeps the absent teacher different from the substitute.
    entry.Teacher = kPeople[(i + 2) % kPeople.size()];
    entry.Subject = kSubjects[i % kSubjects.size()];
    entry.Room = kRooms[i % kRooms.size()];
    entry.Note = kNotes[i % kNotes.size()];
    day.push_back(std::move(entry));
  }
  return day;
}

std::string EncodePlanArgument(const plan::Day& day) {
  std::string json = "[";
  for (const plan::Representation& entry : day) {
    // More than the opening bracket means an object is already there; an empty day stays "[]".
    if (json.size() > 1) {
      json += ',';
    }
    json::ObjectWriter object;
    // Keys and members come from the shared field table, so a field added there is encoded without
    // a change here, though MakeDay has to fill it.
    for (const plan::RepresentationField& field : plan::kRepresentationFields) {
      object.String(field.key, entry.*(field.member));
    }
    json += object.Finish();
  }
  json += ']';
  return Base64Encode(json);
}

}  // namespace vertretungsbot::bench
