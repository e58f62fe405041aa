#include "import/explain.hpp"

#include "import/day_selection.hpp"
#include "import/school_calendar.hpp"
#include "plan/entry_json.hpp"

namespace vertretungsbot::import {
namespace {

bool SameColumns(const std::vector<ColumnMapping>& a, const std::vector<ColumnMapping>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].header != b[i].header || a[i].field != b[i].field) {
      return false;
    }
  }
  return true;
}

// The column mappings of the documents, each set once, with the documents
// that have it.
std::string ColumnsText(const std::vector<ReadDocument>& documents) {
  std::vector<const ReadDocument*> shown;
  std::string text;
  for (const ReadDocument& document : documents) {
    if (document.content.columns.empty()) {
      continue;
    }
    bool seen = false;
    for (const ReadDocument* earlier : shown) {
      seen = seen || SameColumns(earlier->content.columns, document.content.columns);
    }
    if (seen) {
      continue;
    }
    shown.push_back(&document);
    text += "columns of " + document.name;
    std::size_t alike = 0;
    for (const ReadDocument& other : documents) {
      alike += &other != &document && SameColumns(other.content.columns, document.content.columns);
    }
    if (alike > 0) {
      text += " and " + std::to_string(alike) + (alike == 1 ? " more file" : " more files");
    }
    text += ":\n";
    for (const ColumnMapping& column : document.content.columns) {
      text += "  " + column.header + " -> " + column.field + "\n";
    }
  }
  return text;
}

std::string DayText(std::string_view heading, std::chrono::year_month_day date,
                    const std::vector<plan::Representation>& entries) {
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
  std::string text = "files read:\n";
  for (const ReadDocument& document : prepared.documents) {
    text += "  " + document.name + "\n";
  }
  text += "dates found:";
  for (const std::chrono::year_month_day date : DatesFound(prepared.documents)) {
    text += " " + IsoDate(date);
  }
  text += "\n";
  text += ColumnsText(prepared.documents);
  text += DayText("today", prepared.today, prepared.todayEntries);
  text += DayText("next day", prepared.nextDay, prepared.nextDayEntries);
  return text;
}

}  // namespace vertretungsbot::import
