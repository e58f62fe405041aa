#include "import/run_import.hpp"

#include "import/plan_files_write.hpp"
#include "import/prepare_import.hpp"
#include "import/school_calendar.hpp"
#include "plan/entry_json.hpp"

namespace vertretungsbot::import {
namespace {

std::string Count(std::size_t entries) {
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries");
}

}  // namespace

std::string DaysLine(const PreparedImport& prepared) {
  return Count(prepared.todayEntries.size()) + " for today " + IsoDate(prepared.today) + ", " +
         Count(prepared.nextDayEntries.size()) + " for the next day " + IsoDate(prepared.nextDay);
}

std::string DayOffLine(const PreparedImport& prepared) {
  return "today " + IsoDate(prepared.today) + " is no school day (" + prepared.dayOff.value_or("") +
         ")";
}

std::string SummaryLine(const PreparedImport& prepared) {
  return "imported " + std::string(config::FormatName(prepared.format)) + ": " + DaysLine(prepared);
}

Result<ImportedPlan> ImportPlan(const config::ImportSettings& settings,
                                std::chrono::year_month_day today, const http::Timeouts& timeouts) {
  PreparedImport prepared;
  VB_TRY_ASSIGN(prepared, PrepareImport(settings, today, FetchingUrls(timeouts)));
  ImportedPlan imported;
  imported.summary.today = prepared.today;
  if (prepared.dayOff) {
    imported.summary.dayOff = true;
    imported.summary.days = DayOffLine(prepared);
    imported.summary.line = imported.summary.days +
                            ": nothing imported, the plan files are left "
                            "as they are";
    return imported;
  }
  imported.summary.line = SummaryLine(prepared);
  imported.summary.days = DaysLine(prepared);
  imported.summary.todayEntries = prepared.todayEntries.size();
  imported.summary.nextDayEntries = prepared.nextDayEntries.size();
  imported.summary.nextDay = prepared.nextDay;
  imported.today = plan::PlanFileText(prepared.todayEntries);
  imported.nextDay = plan::PlanFileText(prepared.nextDayEntries);
  return imported;
}

Result<ImportSummary> RunImport(const ImportRequest& request) {
  ImportedPlan imported;
  VB_TRY_ASSIGN(imported, ImportPlan(request.settings, request.today, request.timeouts));
  if (imported.summary.dayOff) {
    return std::move(imported.summary);
  }
  VB_TRY(ReplaceFilesTogether(request.outputDir, {{"today.json", std::move(imported.today)},
                                                  {"next-day.json", std::move(imported.nextDay)}}));
  return std::move(imported.summary);
}

}  // namespace vertretungsbot::import
