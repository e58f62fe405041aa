/*
 * Turns the texts of the import settings into values, and values back into names. An enum's parser
 * and its naming function share one table, so the name that is read is also the name written to a
 * log line. The weekday table serves reading alone, since several of its names stand for one day.
 * Dates, separators and quotes have no table and are checked by their shape. A text that is no
 * valid value gives nullopt, which leaves the error message to the caller.
 */
#include "config/import_settings.hpp"

#include "common/ascii.hpp"
#include "common/dates.hpp"
#include "config/value_names.hpp"

namespace vertretungsbot::config {
namespace {

using std::chrono::weekday;

constexpr NamedValue<TextEncoding> kEncodingNames[] = {
    {"auto", TextEncoding::kAuto},
    {"utf-8", TextEncoding::kUtf8},
    {"windows-1252", TextEncoding::kWindows1252},
};

constexpr NamedValue<PlanField> kFieldNames[] = {
    {"hour", PlanField::kHour},
    {"class", PlanField::kClass},
    {"representative", PlanField::kRepresentative},
    {"teacher", PlanField::kTeacher},
    {"subject", PlanField::kSubject},
    {"room", PlanField::kRoom},
    {"note", PlanField::kNote},
    {"ignore", PlanField::kIgnore},
};

// The keys are in lower case because ParseWeekday lowers its text before the lookup; a key with a
// capital would not be found. No short form may stand for two days: "di" is Tuesday, "do" is
// Thursday.
constexpr NamedValue<weekday> kWeekdayNames[] = {
    {"monday", std::chrono::Monday},      {"mon", std::chrono::Monday},
    {"mo", std::chrono::Monday},          {"montag", std::chrono::Monday},
    {"tuesday", std::chrono::Tuesday},    {"tue", std::chrono::Tuesday},
    {"tu", std::chrono::Tuesday},         {"dienstag", std::chrono::Tuesday},
    {"di", std::chrono::Tuesday},         {"wednesday", std::chrono::Wednesday},
    {"wed", std::chrono::Wednesday},      {"we", std::chrono::Wednesday},
    {"mittwoch", std::chrono::Wednesday}, {"mi", std::chrono::Wednesday},
    {"thursday", std::chrono::Thursday},  {"thu", std::chrono::Thursday},
    {"th", std::chrono::Thursday},        {"donnerstag", std::chrono::Thursday},
    {"do", std::chrono::Thursday},        {"friday", std::chrono::Friday},
    {"fri", std::chrono::Friday},         {"fr", std::chrono::Friday},
    {"freitag", std::chrono::Friday},     {"saturday", std::chrono::Saturday},
    {"sat", std::chrono::Saturday},       {"sa", std::chrono::Saturday},
    {"samstag", std::chrono::Saturday},   {"sonnabend", std::chrono::Saturday},
    {"sunday", std::chrono::Sunday},      {"sun", std::chrono::Sunday},
    {"su", std::chrono::Sunday},          {"sonntag", std::chrono::Sunday},
    {"so", std::chrono::Sunday},
};

// A printable ASCII character or a tab: a line break or a byte of a longer
// UTF-8 character cannot part or quote the fields of a line.
bool IsFieldCharacter(char c) { return c == '\t' || (c >= ' ' && c <= '~'); }

}  // namespace

std::optional<ImportFormat> ParseImportFormat(std::string_view text) {
  return ValueNamed<ImportFormat>(kImportFormatNames, text);
}

std::optional<TextEncoding> ParseTextEncoding(std::string_view text) {
  return ValueNamed<TextEncoding>(kEncodingNames, text);
}

std::optional<PlanField> ParsePlanField(std::string_view text) {
  return ValueNamed<PlanField>(kFieldNames, text);
}

std::optional<DateRange> ParseDateRange(std::string_view text) {
  // Without ".." the search gives npos, and both halves are the whole text, so "2026-12-24"
  // becomes a range of one day. Three dots are split at the first two; the rest, ".2027-01-06", is
  // no date.
  const std::size_t dots = text.find("..");
  const std::string_view firstText = text.substr(0, dots);
  const std::string_view lastText = dots == std::string_view::npos ? text : text.substr(dots + 2);
  const std::optional<std::chrono::year_month_day> first = ParseIsoDate(firstText);
  const std::optional<std::chrono::year_month_day> last = ParseIsoDate(lastText);
  if (!first || !last || *last < *first) {
    return std::nullopt;
  }
  return DateRange{*first, *last};
}

std::optional<weekday> ParseWeekday(std::string_view text) {
  // Must be no shorter than the longest key of kWeekdayNames, or that name would be refused here.
  // Longer texts are turned away before they are lowered.
  constexpr std::size_t kLongestName = 10;  // "donnerstag"
  if (text.size() > kLongestName) {
    return std::nullopt;
  }
  return ValueNamed<weekday>(kWeekdayNames, AsciiLowered(text));
}

std::optional<char> ParseSeparator(std::string_view text) {
  // These are two characters, a backslash and a t, which ParseQuote would refuse for their length.
  // A real tab passes through ParseQuote.
  if (text == "\\t") {
    return '\t';
  }
  return ParseQuote(text);
}

std::optional<char> ParseQuote(std::string_view text) {
  // The length is tested first, as front() of an empty view is undefined.
  if (text.size() != 1 || !IsFieldCharacter(text.front())) {
    return std::nullopt;
  }
  return text.front();
}

std::string_view FormatName(ImportFormat format) {
  return NameOf<ImportFormat>(kImportFormatNames, format);
}

std::string_view EncodingName(TextEncoding encoding) {
  return NameOf<TextEncoding>(kEncodingNames, encoding);
}

std::string_view PlanFieldName(PlanField field) { return NameOf<PlanField>(kFieldNames, field); }

}  // namespace vertretungsbot::config
