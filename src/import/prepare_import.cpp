#include "import/prepare_import.hpp"

#include "http/shown_url.hpp"
#include "import/day_selection.hpp"
#include "import/formats/untis_gpu014.hpp"
#include "import/long_names.hpp"
#include "import/school_calendar.hpp"

namespace vertretungsbot::import {
namespace {

Result<LongNames> ReadLongNames(const std::vector<std::string>& files, const ReadOptions& options,
                                const UrlGetter& getUrl) {
  LongNames names;
  for (const std::string& file : files) {
    const std::string name = http::HidePassword(file);
    const std::optional<NameKind> kind = NameKindOfFile(file);
    if (!kind) {
      return Fail(name +
                  ": not a master-data file: its name must hold GPU003 (classes), GPU004 "
                  "(teachers), GPU005 (rooms) or GPU006 (subjects)");
    }
    std::string bytes;
    VB_TRY_ASSIGN(bytes, ReadSourceBytes(file, getUrl));
    Result<std::vector<std::pair<std::string, std::string>>> pairs =
        ReadUntisMasterData(bytes, options);
    if (!pairs) {
      return Fail(name + ": " + pairs.error().Text());
    }
    names.Add(*kind, *pairs);
  }
  return names;
}

}  // namespace

ReadOptions ReadOptionsOf(const config::ImportSettings& settings) {
  ReadOptions options;
  options.encoding = settings.Encoding;
  options.separator = settings.Separator;
  options.quote = settings.Quote;
  options.columns = settings.Columns;
  options.skip = settings.Skip;
  return options;
}

Result<PreparedImport> PrepareImport(const config::ImportSettings& settings,
                                     std::chrono::year_month_day today, const Fetcher& fetcher) {
  if (!settings.Format) {
    return Fail("import: no format set (" + std::string(config::kImportFormatChoices.View()) + ")");
  }
  if (settings.Sources.empty()) {
    return Fail("import: no sources set (the files, directories or URLs of the export)");
  }
  if (ExportFormatOf(*settings.Format).readUrl != nullptr && settings.Sources.size() > 1) {
    // A school has one monitor list for its students, and a run's requests
    // to the feed are few (kMaxWebUntisRequests).
    return Fail("import: sources names " + std::to_string(settings.Sources.size()) +
                " links, but " + std::string(config::FormatName(*settings.Format)) +
                " reads one: keep only the link of the school's monitor list for its students, "
                "the one its screens open");
  }
  PreparedImport prepared;
  prepared.format = *settings.Format;
  prepared.today = today;
  // A calendar without school days is a mistake of the settings, never a
  // day off.
  VB_TRY(NextDayOf(today, settings.SchoolDays, settings.FreeDays, {}));
  // No school, no plan: nothing is fetched, so that a stale export or a
  // server switched off for the holidays fails no run.
  prepared.dayOff = DayOffReason(today, settings.SchoolDays, settings.FreeDays, {});
  if (prepared.dayOff) {
    return prepared;
  }
  ReadOptions options = ReadOptionsOf(settings);
  if (ExportFormatOf(prepared.format).readUrl != nullptr) {
    // A feed is asked for the two days; the free days its answers could name
    // are none, so the next day is the one the settings give.
    options.days.today = today;
    VB_TRY_ASSIGN(options.days.nextDay,
                  NextDayOf(today, settings.SchoolDays, settings.FreeDays, {}));
  }
  for (const std::string& source : settings.Sources) {
    SourceRead read;
    VB_TRY_ASSIGN(read, ReadSource(source, prepared.format, options, fetcher));
    for (ReadDocument& document : read.documents) {
      prepared.documents.push_back(std::move(document));
    }
    prepared.leftOut.insert(prepared.leftOut.end(), read.leftOut.begin(), read.leftOut.end());
  }
  // The export's own free days (indiware-mobil's FreieTage).
  prepared.dayOff = DayOffReason(today, settings.SchoolDays, settings.FreeDays, prepared.documents);
  if (prepared.dayOff) {
    prepared.documents.clear();
    prepared.leftOut.clear();
    return prepared;
  }
  VB_TRY(CheckCurrent(prepared.documents, today));
  LongNames longNames;
  VB_TRY_ASSIGN(longNames, ReadLongNames(settings.LongNames, options, fetcher.get));
  VB_TRY_ASSIGN(prepared.nextDay,
                NextDayOf(today, settings.SchoolDays, settings.FreeDays, prepared.documents));
  const std::chrono::year_month_day days[] = {today, prepared.nextDay};
  if (!ExportFormatOf(prepared.format).live) {
    const AgeRule rule{
        PreviousDayOf(today, settings.SchoolDays, settings.FreeDays, prepared.documents),
        settings.MaxAge, LocalNowOn(today)};
    VB_TRY(CheckWrittenRecently(prepared.documents, days, rule));
  }
  for (const std::chrono::year_month_day day : days) {
    VB_TRY(CheckOneExport(prepared.documents, day));
  }
  VB_TRY(CheckPagesComplete(prepared.documents, today));
  VB_TRY(CheckPagesComplete(prepared.documents, prepared.nextDay));
  prepared.todayEntries = EntriesOf(prepared.documents, today, longNames);
  prepared.nextDayEntries = EntriesOf(prepared.documents, prepared.nextDay, longNames);
  return prepared;
}

}  // namespace vertretungsbot::import
