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
  const std::size_t begin = first.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return {};
  }
  first.remove_prefix(begin);
  return first.substr(0, first.find_last_not_of(' ') + 1);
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
                       return classB.empty();
                     }
                     if (const int order = CompareNatural(classA, classB); order != 0) {
                       return order < 0;
                     }
                     return CompareNatural(a.Hour, b.Hour) < 0;
                   });
}

}  // namespace vertretungsbot::import
