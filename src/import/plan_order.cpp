/*
 * Thins out and sorts plan entries. Duplicates are found through sets of tuples that refer to the
 * entries' own strings instead of copying them, so those entries must stay alive and unchanged
 * while a set is in use. Sorting goes by the first class of an entry's list, then by its hour,
 * both in natural order.
 */
#include "import/plan_order.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "import/natural_order.hpp"

namespace vertretungsbot::import {
namespace {

std::tuple<const std::string&, const std::string&, const std::string&, const std::string&,
           const std::string&, const std::string&, const std::string&>
Fields(const plan::Representation& entry) {
  return std::tie(entry.Hour, entry.Class, entry.Representative, entry.Teacher, entry.Subject,
                  entry.Room, entry.Note);
}

}  // namespace

std::string_view FirstClass(std::string_view classes) {
  std::string_view first = classes.substr(0, classes.find(','));
  const auto trim = [&first] {
    // For text of spaces only, npos is cut to the size and the text becomes empty; the npos + 1
    // below wraps to 0, which suits the empty text as well.
    first.remove_prefix(std::min(first.find_first_not_of(' '), first.size()));
    first = first.substr(0, first.find_last_not_of(' ') + 1);
  };
  trim();
  // "(05A3)", "(08C2, 08F3)": the class without the parentheses that say it loses the lesson.
  if (first.starts_with('(')) {
    first.remove_prefix(1);
    trim();
  }
  // "05A3)", left from "(05A3)", loses its end, while "Q1(a)" keeps it because its opening
  // parenthesis is still there.
  if (first.ends_with(')') && first.find('(') == std::string_view::npos) {
    first.remove_suffix(1);
    trim();
  }
  return first;
}

// Two passes, so it does not matter which listing comes first. The note is not part of the key:
// listings that differ only there count as one lesson.
std::vector<const DatedEntry*> WithoutSecondListings(std::vector<const DatedEntry*> entries) {
  const auto lesson = [](const DatedEntry* dated) {
    const plan::Representation& e = dated->entry;
    return std::tie(dated->date, e.Hour, e.Class, e.Representative, e.Teacher, e.Subject, e.Room);
  };
  std::set<decltype(lesson(nullptr))> listed;
  for (const DatedEntry* dated : entries) {
    if (!dated->underAbsentTeacher) {
      listed.insert(lesson(dated));
    }
  }
  std::erase_if(entries, [&](const DatedEntry* dated) {
    return dated->underAbsentTeacher && listed.count(lesson(dated)) > 0;
  });
  return entries;
}

void OrderPlan(std::vector<plan::Representation>& entries) {
  {
    std::set<
        std::tuple<const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string&, const std::string&, const std::string&>>
        seen;
    std::vector<plan::Representation> unique;
    unique.reserve(entries.size());
    for (plan::Representation& entry : entries) {
      // The set refers into `entries`, whose elements stay where they are.
      if (seen.insert(Fields(entry)).second) {
        // Copied, not moved: moving would change the strings that `seen` still compares by.
        unique.push_back(entry);
      }
    }
    entries = std::move(unique);
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const plan::Representation& a, const plan::Representation& b) {
                     const std::string_view classA = FirstClass(a.Class);
                     const std::string_view classB = FirstClass(b.Class);
                     if (classA.empty() != classB.empty()) {
                       // Exactly one class is empty here; a goes first if the empty one is b's.
                       return classB.empty();
                     }
                     if (const int order = CompareNatural(classA, classB); order != 0) {
                       return order < 0;
                     }
                     return CompareNatural(a.Hour, b.Hour) < 0;
                   });
}

}  // namespace vertretungsbot::import
