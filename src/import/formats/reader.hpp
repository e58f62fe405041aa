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

// What the readers of the timetable programs' exports share: pure functions
// from the bytes of one file to its dated entries. Values are plain UTF-8 text (not
// HTML-escaped), trimmed, with the exports' placeholders ("---", "+",
// "&nbsp;") as empty texts, so that one substitution listed twice gives two
// identical entries. An absence reason is never read into any value.
namespace vertretungsbot::import {

struct DatedEntry {
  std::chrono::year_month_day date;
  plan::Representation entry;
  // untis-html: a teacher view's listing of a substitution under the absent
  // teacher's group row, which the one under the substitute's stands for.
  bool underAbsentTeacher = false;

  bool operator==(const DatedEntry&) const = default;
};

// A column of a plan table (a monitor page, a WebUntis list): its header as found (blanks
// collapsed) and the field it maps to: "hour", "class", "representative", "teacher", "subject",
// "room", "note", "type" (Art-like columns whose value becomes the note's
// label) or "ignore".
struct ColumnMapping {
  std::string header;
  std::string field;

  bool operator==(const ColumnMapping&) const = default;
};

// What every format's reader gives of one file; a format's own facts are in
// its reader's result beside these (UntisHtmlPage, IndiwareMobilDay).
struct ParsedExport {
  std::vector<DatedEntry> entries;                 // in the export's order
  std::vector<std::chrono::year_month_day> dates;  // every date covered, ascending, once each
};

// The word for rows that name no class (teachers' matters, not the
// students' plan), which every reader leaves out.
inline constexpr std::string_view kSkipNoClass = "ohne Klasse";

// What is always left out, whatever `skip` adds: break supervision and rows
// without a class.
inline const std::vector<std::string> kAlwaysSkipped = {"Pausenaufsicht",
                                                        std::string(kSkipNoClass)};

// The two days an import selects, which a feed is asked for.
struct AskedDays {
  std::chrono::year_month_day today;
  std::chrono::year_month_day nextDay;
};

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
  // export's own type text (an Art value, a GPU014 type letter), left out
  // besides kAlwaysSkipped: no setting lets those through.
  std::optional<std::vector<std::string>> skip;
  // untis-gpu014 and indiware-mobil: consecutive periods of one lesson as one
  // entry "3-4" (period_ranges.hpp).
  bool mergePeriods = true;
  // Set by the import for a format that asks a server for days
  // (webuntis-monitor); the readers of files never look at it.
  AskedDays days;
};

// Each reader fails for bytes that are not of its format, are truncated or
// cannot be decoded, with a text that says what is wrong and where ("line 12:
// ...", "byte 3071: ...") but not the source's name, which the caller adds.
// The readers are declared by their own headers (untis_html.hpp, ...) and
// named by the table of formats (formats.hpp).

}  // namespace vertretungsbot::import
