#include "import/formats/untis_gpu014.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/formats/cell_text.hpp"
#include "import/formats/delimited_text.hpp"
#include "import/text_encoding.hpp"

namespace vertretungsbot::import {
namespace {

// Fields by their 1-based number in the export's documentation.
constexpr std::size_t kDate = 2;
constexpr std::size_t kPeriod = 3;
constexpr std::size_t kAbsentTeacher = 6;
constexpr std::size_t kSubstituteTeacher = 7;
constexpr std::size_t kSubject = 8;
constexpr std::size_t kSubstituteSubject = 10;
constexpr std::size_t kRoom = 12;
constexpr std::size_t kSubstituteRoom = 13;
constexpr std::size_t kClasses = 15;
// Field 16 is the absence reason: never read.
constexpr std::size_t kText = 17;
constexpr std::size_t kTypeBits = 18;
constexpr std::size_t kSubstituteClasses = 19;
constexpr std::size_t kTypeLetter = 20;
constexpr std::size_t kMinFields = kTypeLetter;

struct LetterLabel {
  std::string_view letter;
  std::string_view label;
};

constexpr LetterLabel kLetterLabels[] = {
    {"T", "verlegt"},        {"F", "verlegt von"},     {"W", "Tausch"},
    {"S", "Betreuung"},      {"A", "Sondereinsatz"},   {"C", "Entfall"},
    {"L", "Freisetzung"},    {"P", "Teil-Vertretung"}, {"R", "Raumänderung"},
    {"B", "Pausenaufsicht"}, {"~", "Lehrertausch"},    {"E", "Klausur"},
};

struct BitLabel {
  unsigned bit;
  std::string_view label;
};

// For rows without a type letter, in this order of precedence.
constexpr BitLabel kBitLabels[] = {
    {0, "Entfall"},       {17, "Pausenaufsicht"},  {3, "verlegt"},     {7, "verlegt von"},
    {1, "Betreuung"},     {2, "Sondereinsatz"},    {4, "Freisetzung"}, {6, "Teil-Vertretung"},
    {16, "Raumänderung"}, {18, "unterrichtsfrei"},
};

std::string SeparatorName(char separator) {
  if (separator == '\t') {
    return "tab";
  }
  // Built in place: g++ 12 at -O3 takes "'" + std::string(...) for an overlapping copy.
  std::string name(3, '\'');
  name[1] = separator;
  return name;
}

std::string_view Field(const DelimitedRow& row, std::size_t number) {
  return number <= row.fields.size() ? std::string_view(row.fields[number - 1])
                                     : std::string_view();
}

std::optional<unsigned long> Number(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string Label(std::string_view letter, std::string_view bitsText) {
  if (!letter.empty()) {
    for (const LetterLabel& known : kLetterLabels) {
      if (known.letter == letter) {
        return std::string(known.label);
      }
    }
    return std::string(letter);  // a letter of a newer version, shown as it is
  }
  const std::optional<unsigned long> bits = Number(bitsText);
  if (!bits) {
    return {};
  }
  for (const BitLabel& known : kBitLabels) {
    if ((*bits >> known.bit) & 1UL) {
      return std::string(known.label);
    }
  }
  return {};
}

std::string FirstNonEmpty(std::string_view preferred, std::string_view fallback) {
  std::string value = CleanValue(preferred);
  return value.empty() ? CleanValue(fallback) : value;
}

std::string MergeKey(const DatedEntry& dated) {
  const plan::Representation& e = dated.entry;
  std::string key = std::to_string(static_cast<int>(dated.date.year())) + '-' +
                    std::to_string(static_cast<unsigned>(dated.date.month())) + '-' +
                    std::to_string(static_cast<unsigned>(dated.date.day()));
  for (const std::string* part :
       {&e.Class, &e.Representative, &e.Teacher, &e.Subject, &e.Room, &e.Note}) {
    key += '\x1F';
    key += *part;
  }
  return key;
}

struct OpenRange {
  std::size_t index;  // in the entries
  std::string first;
  unsigned long last;
};

}  // namespace

Result<ParsedExport> ReadUntisGpu014(std::string_view bytes, const ReadOptions& options) {
  std::string text;
  VB_TRY_ASSIGN(text, DecodeExportText(bytes, options.encoding));
  DelimitedRows rows(text, options.separator, options.quote);
  DelimitedRow row;
  bool empty = true;
  ParsedExport parsed;
  // Room for an entry per row, so that the entries are never copied as they
  // grow: a row has its fields' separators at least, and the pages never
  // written stay out of memory.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  parsed.entries.reserve(std::min(lines, text.size() / (kMinFields - 1) + 1));
  // By the hash of their key alone, the key itself told by the entry: a key
  // held for every entry would be most of the reader's memory.
  std::unordered_multimap<std::size_t, OpenRange> open;
  while (rows.Next(row)) {
    empty = false;
    const std::string where = "line " + std::to_string(row.line) + ": ";
    if (row.fields.size() < kMinFields) {
      return Fail(where + std::to_string(row.fields.size()) +
                  (row.fields.size() == 1 ? " field" : " fields") + " where a GPU014 row has " +
                  std::to_string(kMinFields) + " or more (separator " +
                  SeparatorName(options.separator) + ")");
    }
    const std::string dateText = CleanValue(Field(row, kDate));
    const std::optional<unsigned long> dateNumber =
        dateText.size() == 8 ? Number(dateText) : std::nullopt;
    std::optional<std::chrono::year_month_day> date;
    if (dateNumber) {
      date = MakeDate(static_cast<int>(*dateNumber / 10000),
                      static_cast<unsigned>((*dateNumber / 100) % 100),
                      static_cast<unsigned>(*dateNumber % 100));
    }
    if (!date) {
      return Fail(where + "field 2 \"" + dateText + "\" is no date YYYYMMDD");
    }
    parsed.dates.push_back(*date);

    const std::string letter = CleanValue(Field(row, kTypeLetter));
    const std::string label = Label(letter, CleanValue(Field(row, kTypeBits)));
    std::string classes = JoinClasses(Field(row, kClasses), '~');
    if (classes.empty()) {
      classes = JoinClasses(Field(row, kSubstituteClasses), '~');
    }
    if (IsSkipped(options.skip, {label}, {letter}, classes)) {
      continue;
    }
    DatedEntry dated{*date, {}};
    plan::Representation& e = dated.entry;
    e.Hour = CleanHours(Field(row, kPeriod));
    e.Class = std::move(classes);
    e.Representative = CleanValue(Field(row, kSubstituteTeacher));
    e.Teacher = CleanValue(Field(row, kAbsentTeacher));
    e.Subject = FirstNonEmpty(Field(row, kSubstituteSubject), Field(row, kSubject));
    e.Room = FirstNonEmpty(Field(row, kSubstituteRoom), Field(row, kRoom));
    e.Note = ComposeNote({label}, CleanValue(Field(row, kText)));

    const std::optional<unsigned long> period = Number(e.Hour);
    if (options.mergePeriods && period) {
      const std::string key = MergeKey(dated);
      const std::size_t hash = std::hash<std::string>{}(key);
      const auto [from, to] = open.equal_range(hash);
      const auto it = std::find_if(from, to, [&](const auto& range) {
        return MergeKey(parsed.entries[range.second.index]) == key;
      });
      if (it != to && it->second.last + 1 == *period) {
        it->second.last = *period;
        parsed.entries[it->second.index].entry.Hour = it->second.first + "-" + e.Hour;
        continue;
      }
      const OpenRange range{parsed.entries.size(), e.Hour, *period};
      if (it != to) {
        it->second = range;
      } else {
        open.emplace(hash, range);
      }
    }
    parsed.entries.push_back(std::move(dated));
  }
  if (empty) {
    return Fail("the file is empty");
  }
  SortDates(parsed.dates);
  return parsed;
}

Result<std::vector<std::pair<std::string, std::string>>> ReadUntisMasterData(
    std::string_view bytes, const ReadOptions& options) {
  std::string text;
  VB_TRY_ASSIGN(text, DecodeExportText(bytes, options.encoding));
  std::vector<std::pair<std::string, std::string>> names;
  for (const DelimitedRow& row : SplitDelimited(text, options.separator, options.quote)) {
    if (row.fields.size() < 2) {
      return Fail("line " + std::to_string(row.line) +
                  ": 1 field where a master-data row has 2 or more (separator " +
                  SeparatorName(options.separator) + ")");
    }
    std::string shortName = CleanValue(row.fields[0]);
    if (!shortName.empty()) {
      names.emplace_back(std::move(shortName), CleanValue(row.fields[1]));
    }
  }
  return names;
}

}  // namespace vertretungsbot::import
