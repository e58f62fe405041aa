#include "import/prepare_import.hpp"

#include "http/shown_url.hpp"
#include "import/day_selection.hpp"
#include "import/formats/untis_gpu014.hpp"
#include "import/long_names.hpp"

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
  ReadOptions options = ReadOptionsOf(settings);
  if (ExportFormatOf(prepared.format).readUrl != nullptr) {
    // A feed is asked for the two days; the free days its answers could name
    // are none, so the next day is the one the settings give.
    options.days.today = today;
    VB_TRY_ASSIGN(options.days.nextDay,
                  NextDayOf(today, settings.SchoolDays, settings.FreeDays, {}));
  }
  for (const std::string& source : settings.Sources) {
    std::vector<ReadDocument> documents;
    VB_TRY_ASSIGN(documents, ReadSource(source, prepared.format, options, fetcher));
    for (ReadDocument& document : documents) {
      prepared.documents.push_back(std::move(document));
    }
  }
  VB_TRY(CheckCurrent(prepared.documents, today));
  LongNames longNames;
  VB_TRY_ASSIGN(longNames, ReadLongNames(settings.LongNames, options, fetcher.get));
  VB_TRY_ASSIGN(prepared.nextDay,
                NextDayOf(today, settings.SchoolDays, settings.FreeDays, prepared.documents));
  VB_TRY(CheckPagesComplete(prepared.documents, today));
  VB_TRY(CheckPagesComplete(prepared.documents, prepared.nextDay));
  prepared.todayEntries = EntriesOf(prepared.documents, today, longNames);
  prepared.nextDayEntries = EntriesOf(prepared.documents, prepared.nextDay, longNames);
  return prepared;
}

}  // namespace vertretungsbot::import
