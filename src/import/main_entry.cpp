/*
 * Runs the import program from its command line to its exit status. The words are parsed first,
 * then the configured settings are read and the options laid over them, and the finished request
 * goes either to PrepareImport, whose result is printed as an explanation, or to RunImport, which
 * does the import. Each step hands on a Result, and the first failure is logged and ends the run.
 * What the user asked to see goes to standard output, while failures and the summary go to the
 * log.
 */
#include "import/main_entry.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.hpp"
#include "common/exit_status.hpp"
#include "common/log.hpp"
#include "config/import_settings.hpp"
#include "config/load_config.hpp"
#include "import/command_line.hpp"
#include "import/explain.hpp"
#include "import/prepare_import.hpp"
#include "import/run_import.hpp"
#include "version.hpp"

namespace vertretungsbot::import {
namespace {

// The short form for the log, in one piece without line breaks, because the parser's error is
// added behind it in brackets. A new option belongs in the help below as well.
constexpr std::string_view kUsage =
    "usage: vertretungsbot-import [--format FORMAT] [--today YYYY-MM-DD] [--output-dir DIR] "
    "[--explain] [OPTION...] [SOURCE...]";

// The help, its two parts around the line of the formats' names.
constexpr std::string_view kHelpBeforeFormats =
    "usage: vertretungsbot-import [--format FORMAT] [--today YYYY-MM-DD] [--output-dir DIR]\n"
    "                             [--explain] [OPTION...] [SOURCE...]\n"
    "\n"
    "Reads the plan export of the school's timetable program and writes today.json\n"
    "and next-day.json for vertretungsbot-post-plan. The settings come from the\n"
    "import: section of ../quellwick/config.yaml (relative to the working\n"
    "directory); each option below replaces its setting.\n"
    "\n"
    "  SOURCE               a file, a directory (its files of the format) or an\n"
    "                       http:// or https:// URL; replaces sources\n"
    "  --format FORMAT      ";
// Starts with a line break because the formats' names are printed directly before it, at the end
// of the --format line.
constexpr std::string_view kHelpAfterFormats =
    "\n"
    "  --today YYYY-MM-DD   the day to import as today (default: the local date)\n"
    "  --output-dir DIR     where the two files go (default: the working directory)\n"
    "  --explain            print what the import sees and would write; write nothing\n"
    "  --config PATH        the configuration file (default: ../quellwick/config.yaml)\n"
    "  --encoding ENCODING  auto, utf-8 or windows-1252\n"
    "  --separator CHAR     the field separator of GPU014.TXT and the master data\n"
    "                       (one character, \\t for a tab; default ,)\n"
    "  --quote CHAR         their text quote (default \")\n"
    "  --column HEADER=FIELD  a monitor page's column and its field (hour, class,\n"
    "                       representative, teacher, subject, room, note, ignore);\n"
    "                       may be repeated, wins over the configured columns\n"
    "  --skip TYPES         more types left out, comma-separated\n"
    "  --school-days DAYS   the school's weekdays, comma-separated\n"
    "  --free-days DAYS     free dates and ranges (2026-12-23..2027-01-06),\n"
    "                       comma-separated; may be repeated\n"
    "  --long-names FILE    an Untis master-data file (GPU003 to GPU006) whose long\n"
    "                       names replace the short ones; may be repeated\n"
    "  --max-age DURATION   how long ago the export may have been written (20h,\n"
    "                       90m, 3d; default: not before the previous school day)\n"
    "  -h, --help           show this text\n"
    "  --version            show the version\n"
    "\n"
    "The log goes to standard error. Exit status: 0 imported (or no school day\n"
    "today), 1 failed (the two files are then left as they were), 2 usage error.\n";

// The configured import settings; none when the default configuration file
// does not exist, since the command line may give all that is needed. A file
// named by --config must exist.
Result<config::ImportSettings> ConfiguredSettings(const CommandLine& line) {
  // The default path is relative, so the working directory decides which file is found.
  const std::string path = line.configPath.value_or(config::kConfigPath);
  struct stat status {};
  // Only a default file that does not exist is forgiven. With --config the stat call is not even
  // made, and any other error, such as a folder that may not be entered, goes on to
  // ReadConfigFile, so that it is reported and not taken for missing settings.
  if (!line.configPath && stat(path.c_str(), &status) != 0 && errno == ENOENT) {
    return config::ImportSettings{};
  }
  config::Config configuration;
  VB_TRY_ASSIGN(configuration, config::ReadConfigFile(path, config::Sections::kAll));
  // A configuration without an import section is no error either: it gives the same default
  // settings as a missing file.
  return configuration.Import.value_or(config::ImportSettings{});
}

}  // namespace

int ImportMain(int argc, const char* const* argv, const http::Timeouts& timeouts) {
  // A peer that closes its connection must give an error value, not a signal.
  std::signal(SIGPIPE, SIG_IGN);

  // Leaves out argv[0], the program's name. The views point into argv, which lives as long as the
  // program.
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  const Result<CommandLine> line = ParseCommandLine(words);
  if (!line) {
    // A usage error has its own status, 2, so a calling script can tell a wrong command line from
    // an import that failed, which gives 1.
    LogLine(std::string(kUsage) + " (" + line.error().Text() + ")");
    return kUsageStatus;
  }
  // Help and version are answered before the configuration is read, so they work with a broken or
  // missing file. Help wins when both are given.
  if (line->help) {
    PrintToStdout(std::string(kHelpBeforeFormats) +
                  std::string(config::kImportFormatChoices.View()) +
                  std::string(kHelpAfterFormats));
    return kSucceededStatus;
  }
  if (line->version) {
    PrintToStdout(std::string("vertretungsbot-import ") + kVersion + "\n");
    return kSucceededStatus;
  }
  Result<config::ImportSettings> configured = ConfiguredSettings(*line);
  if (!configured) {
    LogLine(configured.error().Text());
    return kFailedStatus;
  }
  ImportRequest request;
  // The options must be laid over the settings before either branch below, so that --explain shows
  // the same import a real run would do.
  request.settings = WithOverrides(std::move(*configured), *line);
  // With --today the run does not depend on the clock for its day, so an import can be repeated
  // for an earlier date.
  request.today = line->today.value_or(LocalToday());
  request.outputDir = line->outputDir;
  request.timeouts = timeouts;

  // This branch returns before RunImport is reached, which keeps the promise that --explain writes
  // nothing. URLs are still fetched, with the same timeouts, so a source that cannot be reached
  // fails here too.
  if (line->explain) {
    const Result<PreparedImport> prepared =
        PrepareImport(request.settings, request.today, FetchingUrls(request.timeouts));
    if (!prepared) {
      LogLine(prepared.error().Text());
      return kFailedStatus;
    }
    PrintToStdout(ExplainText(*prepared));
    return kSucceededStatus;
  }
  // By now the settings, the day, the output directory and the timeouts are all in the request;
  // RunImport takes nothing else from the command line.
  const Result<ImportSummary> summary = RunImport(request);
  if (!summary) {
    LogLine(summary.error().Text());
    return kFailedStatus;
  }
  // The summary goes to the log, so a normal run leaves standard output empty.
  LogLine(summary->line);
  return kSucceededStatus;
}

}  // namespace vertretungsbot::import
