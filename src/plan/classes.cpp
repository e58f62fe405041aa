/*
 * Selects from a day the entries that concern given classes. EntriesOfClasses asks NamesOneOf
 * about each entry, which cuts the class field at its commas and tries every piece against the
 * patterns through ClassMatches until one fits. Both sides pass through Bare there, so callers
 * need not tidy either of them.
 */
#include "plan/classes.hpp"

#include "common/ascii.hpp"

namespace vertretungsbot::plan {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A class name as it is compared: without blanks at either end and without
// one pair of parentheses around it.
std::string_view Bare(std::string_view name) {
  name = TrimBlanks(name);
  // The size comes first because front() and back() need a view that is not empty. "()" becomes an
  // empty name.
  if (name.size() >= 2 && name.front() == '(' && name.back() == ')') {
    name = TrimBlanks(name.substr(1, name.size() - 2));
  }
  return name;
}

}  // namespace

bool ClassMatches(std::string_view pattern, std::string_view name) {
  pattern = Bare(pattern);
  name = Bare(name);
  // Must come before the star is handled: "*" leaves an empty prefix, which would match an empty
  // name too.
  if (name.empty()) {
    return false;
  }
  if (pattern.ends_with('*')) {
    return StartsWithIgnoringAsciiCase(name, pattern.substr(0, pattern.size() - 1));
  }
  return EqualsIgnoringAsciiCase(pattern, name);
}

bool NamesOneOf(std::string_view classField, std::span<const std::string> patterns) {
  while (true) {
    const std::size_t comma = classField.find(',');
    const std::string_view name = classField.substr(0, comma);
    for (const std::string& pattern : patterns) {
      if (ClassMatches(pattern, name)) {
        return true;
      }
    }
    if (comma == std::string_view::npos) {
      return false;
    }
    classField.remove_prefix(comma + 1);
  }
}

Day EntriesOfClasses(const Day& day, std::span<const std::string> patterns) {
  Day entries;
  for (const Representation& entry : day) {
    if (NamesOneOf(entry.Class, patterns)) {
      entries.push_back(entry);
    }
  }
  return entries;
}

}  // namespace vertretungsbot::plan
