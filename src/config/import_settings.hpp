#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/value_names.hpp"

namespace vertretungsbot::config {

// The "import" section: where the timetable program's export is and how to
// read it. Plain records; the configuration reader fills them, and the
// importer's command-line overrides use the same parsers of one value.

// The export formats by the names that the configuration and the command line
// give them; what each is and how it is read is the importer's table of
// formats, one row per name here (import/formats/formats.hpp).
enum class ImportFormat { kUntisHtml, kUntisGpu014, kIndiwareMobil, kWebUntisMonitor };
inline constexpr NamedValue<ImportFormat> kImportFormatNames[] = {
    {"untis-html", ImportFormat::kUntisHtml},
    {"untis-gpu014", ImportFormat::kUntisGpu014},
    {"indiware-mobil", ImportFormat::kIndiwareMobil},
    {"webuntis-monitor", ImportFormat::kWebUntisMonitor},
};
// "untis-html, untis-gpu014, indiware-mobil or webuntis-monitor": the formats
// in error lines and help.
inline constexpr ConstantText kImportFormatChoices =
    JoinedNames<ImportFormat>(kImportFormatNames, "", ", ", " or ", "");

enum class TextEncoding { kAuto, kUtf8, kWindows1252 };
enum class PlanField { kHour, kClass, kRepresentative, kTeacher, kSubject, kRoom, kNote, kIgnore };

// Both days included; a single date has first == last.
struct DateRange {
  std::chrono::year_month_day first;
  std::chrono::year_month_day last;
};

struct ImportSettings {
  std::optional<ImportFormat> Format;           // "format"
  std::vector<std::string> Sources;             // "sources": a list of texts, or one text
  TextEncoding Encoding = TextEncoding::kAuto;  // "encoding"
  char Separator = ',';                         // "separator"
  char Quote = '"';                             // "quote"
  // "columns": header text -> field, in file order; a header given twice
  // keeps its first place and its last field.
  std::vector<std::pair<std::string, PlanField>> Columns;
  std::optional<std::vector<std::string>> Skip;  // "skip"; nullopt: the importer's default
  std::optional<std::vector<std::chrono::weekday>> SchoolDays;  // "school_days"; nullopt: Mon-Fri
  std::vector<DateRange> FreeDays;                              // "free_days"
  std::vector<std::string> LongNames;  // "long_names": paths of master-data files
  // "max_age": how long ago an export may have been written; nullopt: no
  // earlier than the previous school day.
  std::optional<std::chrono::seconds> MaxAge;
};

// Parsers of one value; nullopt when the text is not a valid value. Names are
// matched exactly, in lower case, except weekdays.

// One of kImportFormatNames.
std::optional<ImportFormat> ParseImportFormat(std::string_view text);
// "auto", "utf-8" or "windows-1252".
std::optional<TextEncoding> ParseTextEncoding(std::string_view text);
// "hour", "class", "representative", "teacher", "subject", "room", "note" or "ignore".
std::optional<PlanField> ParsePlanField(std::string_view text);
// "YYYY-MM-DD" or "YYYY-MM-DD..YYYY-MM-DD" without blanks: real dates, first <= last.
std::optional<DateRange> ParseDateRange(std::string_view text);
// English or German, in any letter case, full or short: "monday", "mon",
// "mo", "montag"; "tuesday", "tue", "tu", "dienstag", "di"; "wednesday",
// "wed", "we", "mittwoch", "mi"; "thursday", "thu", "th", "donnerstag", "do";
// "friday", "fri", "fr", "freitag"; "saturday", "sat", "sa", "samstag",
// "sonnabend"; "sunday", "sun", "su", "sonntag", "so".
std::optional<std::chrono::weekday> ParseWeekday(std::string_view text);
// One ASCII character other than a line break, or the two characters \t for a tab.
std::optional<char> ParseSeparator(std::string_view text);
// One ASCII character other than a line break.
std::optional<char> ParseQuote(std::string_view text);

// The names that the parsers read, for log lines.
std::string_view FormatName(ImportFormat format);
std::string_view EncodingName(TextEncoding encoding);
std::string_view PlanFieldName(PlanField field);

}  // namespace vertretungsbot::config
