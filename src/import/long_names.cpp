/*
 * Replaces the short names in a plan entry by the long names of Untis master data. NameKindOfFile
 * tells from a file's name which kind of names it holds, LongNames::Add collects them in one table
 * per kind, and ApplyLongNames then looks up each field in the table of its kind only. Add must
 * have run for all files before entries are changed, since an entry keeps what it was given.
 */
#include "import/long_names.hpp"

#include "common/ascii.hpp"

namespace vertretungsbot::import {
namespace {

// Strips spaces only, so a tab stays part of the name. The result is a view into the text passed
// in.
std::string_view Trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return {};
  }
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

void Replace(const LongNames& names, NameKind kind, std::string& value) {
  const auto table = names.byKind.find(kind);
  if (table == names.byKind.end() || value.empty()) {
    return;
  }
  // A list ("5a, 5b", "Mül, Sch") is replaced item by item.
  std::string result;
  // This views value itself, so value must stay unchanged until the loop has ended. That is why
  // the text is built up in result.
  std::string_view rest = value;
  bool changed = false;
  for (;;) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const std::string_view shortName = Trimmed(item);
    const auto found = table->second.find(shortName);
    if (found != table->second.end()) {
      // The spaces around the name are kept: in "5a, 5b" the second item is " 5b", and its leading
      // space is copied before the long name.
      result.append(item.substr(0, item.find(shortName)));
      result.append(found->second);
      result.append(item.substr(item.find(shortName) + shortName.size()));
      changed = true;
    } else {
      result.append(item);
    }
    // Without a comma the item reached to the end of the text, so this was the last one.
    if (comma == std::string_view::npos) {
      break;
    }
    result.push_back(',');
    rest.remove_prefix(comma + 1);
  }
  if (changed) {
    value = std::move(result);
  }
}

}  // namespace

std::optional<NameKind> NameKindOfFile(std::string_view path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // file name.
  const std::string_view fileName = path.substr(path.find_last_of('/') + 1);
  constexpr std::pair<std::string_view, NameKind> kKinds[] = {
      {"GPU003", NameKind::kClasses},
      {"GPU004", NameKind::kTeachers},
      {"GPU005", NameKind::kRooms},
      {"GPU006", NameKind::kSubjects},
  };
  for (const auto& [word, kind] : kKinds) {
    if (ContainsIgnoringAsciiCase(fileName, word)) {
      return kind;
    }
  }
  return std::nullopt;
}

void LongNames::Add(NameKind kind, const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto& table = byKind[kind];
  for (const auto& [shortName, longName] : pairs) {
    // An empty long name would wipe the field it replaces, so such a pair is dropped.
    if (!shortName.empty() && !longName.empty()) {
      // emplace leaves an existing entry alone, so the order in which files are added decides
      // which long name wins.
      table.emplace(shortName, longName);
    }
  }
}

void ApplyLongNames(const LongNames& names, plan::Representation& entry) {
  Replace(names, NameKind::kClasses, entry.Class);
  Replace(names, NameKind::kTeachers, entry.Representative);
  Replace(names, NameKind::kTeachers, entry.Teacher);
  Replace(names, NameKind::kRooms, entry.Room);
  Replace(names, NameKind::kSubjects, entry.Subject);
}

}  // namespace vertretungsbot::import
