#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "plan/representation.hpp"

// The readers of the timetable programs' exports: pure functions from the
// bytes of one file to its dated entries. Values are plain UTF-8 text (not
// HTML-escaped), trimmed, with the exports' placeholders ("---", "+",
// "&nbsp;") as empty texts, so that one substitution listed twice gives two
// identical entries. An absence reason is never read into any value.
namespace vertretungsbot::import {

struct DatedEntry {
  std::chrono::year_month_day date;
  plan::Representation entry;

  bool operator==(const DatedEntry&) const = default;
};

// A column of a monitor page: its header as found (blanks collapsed) and the
// field it maps to: "hour", "class", "representative", "teacher", "subject",
// "room", "note", "type" (Art-like columns whose value becomes the note's
// label) or "ignore".
struct ColumnMapping {
  std::string header;
  std::string field;

  bool operator==(const ColumnMapping&) const = default;
};

// untis-html: a title's "(Seite 2 / 5)": page 2 of the 5 pages of its day.
struct PageMark {
  std::chrono::year_month_day date;
  unsigned number = 0;
  unsigned count = 0;

  bool operator==(const PageMark&) const = default;
};

struct ParsedExport {
  std::vector<DatedEntry> entries;                    // in the export's order
  std::vector<std::chrono::year_month_day> dates;     // every date covered, ascending, once each
  std::vector<std::chrono::year_month_day> freeDays;  // indiware-mobil: FreieTage, ascending
  std::vector<ColumnMapping> columns;  // untis-html: of every plan table, in page order
  std::string refresh;          // untis-html: the meta refresh target (the next page), as written
  std::vector<PageMark> pages;  // untis-html: the titles' page numbers, where they show them
};

// The word in `skip` that leaves out rows that name no class (teachers'
// matters, not the students' plan).
inline constexpr std::string_view kSkipNoClass = "ohne Klasse";

// What is left out unless the settings say otherwise: break supervision and
// rows without a class.
inline const std::vector<std::string> kDefaultSkip = {"Pausenaufsicht", std::string(kSkipNoClass)};

struct ReadOptions {
  config::TextEncoding encoding = config::TextEncoding::kAuto;
  char separator = ',';  // untis-gpu014 and master data
  char quote = '"';
  // untis-html: extra or overriding header mappings; headers compare without
  // regard to ASCII case and surrounding or repeated blanks. A reason column
  // ("Grund") stays ignored whatever it is mapped to.
  std::vector<std::pair<std::string, config::PlanField>> columns;
  // Type words left out, compared without regard to ASCII case with the
  // entry's type label ("Entfall", "Pausenaufsicht", ...) and with the
  // export's own type text (an Art value, a GPU014 type letter); kSkipNoClass
  // leaves out rows without a class. nullopt: kDefaultSkip.
  std::optional<std::vector<std::string>> skip;
  // untis-gpu014: consecutive periods of one substitution as one entry "3-4".
  bool mergePeriods = true;
};

// Each reader fails for bytes that are not of its format, are truncated or
// cannot be decoded, with a text that says what is wrong and where ("line 12:
// ...", "byte 3071: ...") but not the source's name, which the caller adds.

// One monitor page (subst_001.htm): the days of its div.mon_title and the rows
// of its table.mon_list. Fails on a header that is neither known nor in
// options.columns, naming it.
Result<ParsedExport> ReadUntisHtml(std::string_view bytes, const ReadOptions& options);

// A GPU014.TXT. Fails on a row with fewer than 20 fields or a date that is no
// YYYYMMDD, naming the line; an empty file is an error too.
Result<ParsedExport> ReadUntisGpu014(std::string_view bytes, const ReadOptions& options);

// One day file of the mobile XML (PlanKlYYYYMMDD.xml, root VpMobil). Refuses a
// document type declaration with an internal subset, any entity declaration
// and any entity it does not know; nothing outside the bytes is ever loaded.
Result<ParsedExport> ReadIndiwareMobil(std::string_view bytes, const ReadOptions& options);

// A master-data export GPU003..GPU006: short name -> long name (fields 1 and
// 2), in the file's order. Fails on a row with fewer than 2 fields.
Result<std::vector<std::pair<std::string, std::string>>> ReadUntisMasterData(
    std::string_view bytes, const ReadOptions& options);

}  // namespace vertretungsbot::import
