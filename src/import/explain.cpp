/*
 * Writes a prepared import out as plain text, appending section after section to one string. A day
 * off cuts this short to a single line. Otherwise the files and dates come first, then whatever
 * the format's own explain function adds, and last the entries of the two days, each day through
 * DayText.
 */
#include "import/explain.hpp"

#include "import/day_selection.hpp"
#include "import/run_import.hpp"
#include "import/school_calendar.hpp"
#include "plan/entry_json.hpp"

namespace vertretungsbot::import {
namespace {

std::string DayText(std::string_view heading, std::chrono::year_month_day date,
                    const std::vector<plan::Representation>& entries) {
  // Only a count of 1 takes the singular; a day without entries still gets its heading, with "0
  // entries".
  std::string text = std::string(heading) + " " + IsoDate(date) + ": " +
                     std::to_string(entries.size()) +
                     (entries.size() == 1 ? " entry\n" : " entries\n");
  for (const plan::Representation& entry : entries) {
    text += "  " + plan::EntryJson(entry) + "\n";
  }
  return text;
}

}  // namespace

std::string ExplainText(const PreparedImport& prepared) {
  if (prepared.dayOff) {
    return DayOffLine(prepared) + ": nothing to import\n";
  }
  std::string text = "files read:\n";
  for (const ReadDocument& document : prepared.documents) {
    text += "  " + document.name + "\n";
  }
  if (!prepared.leftOut.empty()) {
    text += "left out (not in the chain of pages from subst_001.htm):\n";
    for (const std::string& name : prepared.leftOut) {
      text += "  " + name + "\n";
    }
  }
  text += "dates found:";
  for (const std::chrono::year_month_day date : DatesFound(prepared.documents)) {
    text += " " + IsoDate(date);
  }
  text += "\n";
  // The function is optional: a format that sets none gets no section here.
  if (const auto explain = ExportFormatOf(prepared.format).explain) {
    text += explain(prepared.documents);
  }
  text += DayText("today", prepared.today, prepared.todayEntries);
  text += DayText("next day", prepared.nextDay, prepared.nextDayEntries);
  return text;
}

}  // namespace vertretungsbot::import
