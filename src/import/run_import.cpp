#include "import/run_import.hpp"

#include "import/plan_files_write.hpp"
#include "import/plan_json.hpp"
#include "import/prepare_import.hpp"
#include "import/school_calendar.hpp"

namespace vertretungsbot::import {
namespace {

std::string Count(std::size_t entries) {
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

}  // namespace

std::string SummaryLine(const PreparedImport& prepared) {
  return "imported " + std::string(config::FormatName(prepared.format)) + ": " +
         Count(prepared.todayEntries.size()) + " for today " + IsoDate(prepared.today) + ", " +
         Count(prepared.nextDayEntries.size()) + " for the next day " + IsoDate(prepared.nextDay);
}

Result<ImportSummary> RunImport(const ImportRequest& request) {
  PreparedImport prepared;
  VB_TRY_ASSIGN(prepared,
                PrepareImport(request.settings, request.today, FetchingUrls(request.timeouts)));
  VB_TRY(ReplaceFilesTogether(request.outputDir,
                              {{"today.json", PlanFileText(prepared.todayEntries)},
                               {"next-day.json", PlanFileText(prepared.nextDayEntries)}}));
  ImportSummary summary;
  summary.line = SummaryLine(prepared);
  summary.todayEntries = prepared.todayEntries.size();
  summary.nextDayEntries = prepared.nextDayEntries.size();
  summary.today = prepared.today;
  summary.nextDay = prepared.nextDay;
  return summary;
}

}  // namespace vertretungsbot::import
