/*
 * Turns the rows of a delimited Untis export into dated entries, and master-data rows into pairs
 * of short and long name. Both readers decode the bytes first, then split them with the separator
 * and quote of the options, and stop at the first bad row with its line number. For a plan row the
 * date is checked first, then label and classes decide whether the row is left out, and only then
 * is the entry filled and handed to PeriodRanges or appended directly.
 */
#include "import/formats/untis_gpu014.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/formats/cell_text.hpp"
#include "import/formats/delimited_text.hpp"
#include "import/formats/period_ranges.hpp"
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
// The highest field read here. A row may have more fields, but a shorter one is refused.
constexpr std::size_t kMinFields = kTypeLetter;

struct LetterLabel {
  std::string_view letter;
  std::string_view label;
};

// Letters are matched exactly, case included.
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
  // The string starts as three quotes and the middle one is replaced, so ',' is shown between
  // quotes.
  name[1] = separator;
  return name;
}

// Takes the 1-based number of the constants above; a number past the row's end gives an empty
// text. The view points into the row, so it must not outlive it or the next row read into it.
std::string_view Field(const DelimitedRow& row, std::size_t number) {
  return number <= row.fields.size() ? std::string_view(row.fields[number - 1])
                                     : std::string_view();
}

// The whole text has to be digits: an empty text, a sign, trailing characters or a value too large
// for the type all give nullopt.
std::optional<unsigned long> Number(std::string_view text) {
  unsigned long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// A letter decides alone; the bits are looked at only when it is empty. Bits that are no number,
// or that set none of the known ones, give no label.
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
    // The first match in table order wins, not the lowest bit. 1048577 has bits 20 and 0 set: 20
    // is not in the table, so the label is "Entfall".
    if ((*bits >> known.bit) & 1UL) {
      return std::string(known.label);
    }
  }
  return {};
}

// Every list field of the export (classes, teachers, subjects, rooms) sets
// its items apart by '~': "501~506" is two rooms.
std::string ListValue(std::string_view field) { return JoinClasses(field, '~'); }

// The preferred field is judged after its list is joined, so one that holds only a placeholder can
// still give way to the fallback.
std::string FirstNonEmpty(std::string_view preferred, std::string_view fallback) {
  std::string value = ListValue(preferred);
  return value.empty() ? ListValue(fallback) : value;
}

// Field 15's classes, then those of field 19 (the classes of the
// substitution) that 15 lacks: a substitution that takes in another class
// concerns that class too.
std::string ClassesOf(const DelimitedRow& row) {
  std::string classes = ListValue(Field(row, kClasses));
  // The separators at both ends make the search match whole names only: without them "5a" would be
  // found inside "15a". With "5a, 5b" here and "5b, 6c" in field 19 the result is "5a, 5b, 6c".
  const std::string known = ", " + classes + ", ";
  const std::string more = ListValue(Field(row, kSubstituteClasses));
  for (std::size_t start = 0; start < more.size();) {
    std::size_t end = more.find(", ", start);
    if (end == std::string::npos) {
      end = more.size();
    }
    const std::string item = more.substr(start, end - start);
    if (known.find(", " + item + ", ") == std::string::npos) {
      classes += classes.empty() ? item : ", " + item;
    }
    // Steps over the ", ". After the last item this lies past the end, which ends the loop.
    start = end + 2;
  }
  return classes;
}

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
  // The smaller of two upper bounds: rows cannot outnumber lines, and 20 fields need at least 19
  // separators. A text of 1900 bytes in 500 lines reserves room for 101 entries, not 500.
  parsed.entries.reserve(std::min(lines, text.size() / (kMinFields - 1) + 1));
  PeriodRanges periods;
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
    // The length is checked because the digits are split by position: 20261221 gives 2026, 12 and
    // 21, while a number of seven digits would be cut in the wrong places.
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
    // Recorded before the row can be left out, so that a day whose rows are all skipped still
    // counts as covered.
    parsed.dates.push_back(*date);

    const std::string letter = CleanValue(Field(row, kTypeLetter));
    const std::string label = Label(letter, CleanValue(Field(row, kTypeBits)));
    std::string classes = ClassesOf(row);
    // Both the label and the raw letter are passed, so a skip word may name either. The classes
    // are still needed here, so they are moved into the entry only afterwards.
    if (IsSkipped(options.skip, {label}, {letter}, classes)) {
      continue;
    }
    DatedEntry dated{*date, {}};
    plan::Representation& e = dated.entry;
    e.Hour = CleanHours(Field(row, kPeriod));
    e.Class = std::move(classes);
    e.Representative = ListValue(Field(row, kSubstituteTeacher));
    e.Teacher = ListValue(Field(row, kAbsentTeacher));
    e.Subject = FirstNonEmpty(Field(row, kSubstituteSubject), Field(row, kSubject));
    e.Room = FirstNonEmpty(Field(row, kSubstituteRoom), Field(row, kRoom));
    e.Note = ComposeNote({label}, CleanValue(Field(row, kText)));

    if (options.mergePeriods) {
      // The entry has to be complete by now, since the merge compares every field but the hour.
      periods.Add(parsed.entries, std::move(dated));
    } else {
      parsed.entries.push_back(std::move(dated));
    }
  }
  // Stays true only when no row was read at all; a file whose rows were all left out is a valid
  // plan without entries.
  if (empty) {
    return Fail("the file is empty");
  }
  // Each row added its date, so until here the list holds repeats in file order.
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
    // A row without a short name has no key to be looked up by and is dropped without an error.
    if (!shortName.empty()) {
      names.emplace_back(std::move(shortName), CleanValue(row.fields[1]));
    }
  }
  return names;
}

}  // namespace vertretungsbot::import
