#include "post_plan/main_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base64.hpp"
#include "common/dates.hpp"
#include "common/exit_status.hpp"
#include "common/file.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "config/load_config.hpp"
#include "config/post_plan_settings.hpp"
#include "http/timeouts.hpp"
#include "import/run_import.hpp"
#include "post_plan/options.hpp"
#include "post_plan/plan_file.hpp"
#include "post_plan/private_directory.hpp"
#include "post_plan/process.hpp"
#include "post_plan/settings.hpp"
#include "version.hpp"

namespace vertretungsbot::post_plan {
namespace {

constexpr std::string_view kProgramName = "vertretungsbot-post-plan";
// The shell's status for a program that is there but cannot be run.
constexpr int kCannotRunStatus = 126;

constexpr std::string_view kUsage =
    "usage: vertretungsbot-post-plan [--preview] TODAY NEXT_DAY (each the path of a JSON plan "
    "file, or - for a day without entries; --preview prints the message instead of posting it)\n"
    "       vertretungsbot-post-plan [--preview] [--today YYYY-MM-DD] --from (imports the plan "
    "as the import: section of ../quellwick/config.yaml says, then posts it)\n"
    "       vertretungsbot-post-plan [--preview] [--today YYYY-MM-DD] --auto TODAY NEXT_DAY (as "
    "--from where ../quellwick/config.yaml has an import: section, else as with the two files)\n"
    "  --max-age DURATION, before the files: refuse a plan file last changed longer ago, such as "
    "20h, 90m or 2d (default: max_age of the post_plan: section, else 20h)\n"
    "  --version: show the version\n";

// One line of the wrapper's own, in one write: "vertretungsbot-post-plan: ...".
void Complain(std::string_view message) {
  WriteAll(STDERR_FILENO, std::string(kProgramName) + ": " + std::string(message) + "\n");
}

// The argument for one plan file: "-" as it is, a file as its Base64 text.
Result<std::string> PlanArgument(const std::string& file, const FreshnessRule& rule) {
  if (file == "-") {
    return file;
  }
  std::string bytes;
  VB_TRY_ASSIGN(bytes, ReadPlanFile(file, rule));
  return Base64Encode(bytes);
}

}  // namespace

int Main(int argc, const char* const* argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!arguments.empty() && (arguments[0] == "-h" || arguments[0] == "--help")) {
    WriteAll(STDOUT_FILENO, kUsage);
    return kSucceededStatus;
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    WriteAll(STDOUT_FILENO, std::string(kProgramName) + " " + kVersion + "\n");
    return kSucceededStatus;
  }
  const std::optional<Options> options = ParseOptions(arguments);
  if (!options) {
    WriteAll(STDERR_FILENO, kUsage);
    return kUsageStatus;
  }
  if (options->today && !options->from && !options->autoFrom) {
    Complain("--today needs --from or --auto");
    return kUsageStatus;
  }
  std::optional<std::chrono::year_month_day> today;
  if (options->today) {
    today = ParseIsoDate(*options->today);
    if (!today) {
      Complain("--today " + *options->today + ": not a date (YYYY-MM-DD, such as 2026-12-21)");
      return kUsageStatus;
    }
  }
  std::optional<std::chrono::seconds> maxAge;
  if (options->maxAge) {
    maxAge = config::ParseDuration(*options->maxAge);
    if (!maxAge) {
      Complain("--max-age " + *options->maxAge +
               ": not a duration (a number and a unit: 20h, 90m, 2d or 3600s)");
      return kUsageStatus;
    }
  }

  const char* named = std::getenv("VERTRETUNGSBOT");
  const std::string program = named != nullptr && *named != '\0' ? named : "vertretungsbot";
  const std::optional<std::string> found = FindProgram(program);
  if (!found) {
    Complain("cannot find " + program +
             " (install vertretungsbot, or set VERTRETUNGSBOT to its path)");
    return kFailedStatus;
  }
  Result<Settings> settings = ReadSettings(config::kConfigPath, options->from);
  if (!settings) {
    Complain(settings.error().Text());
    return kFailedStatus;
  }
  // --auto lets one service or crontab line serve both set-ups: a machine
  // without an import: section posts its two files exactly as it always has.
  const bool importing = options->from || (options->autoFrom && settings->import);
  if (!importing && today) {
    // The files hold the days their export chose; a preview of another day
    // from them would mislead.
    Complain(std::string("--today needs an import: section in ") + config::kConfigPath);
    return kFailedStatus;
  }

  std::vector<std::string> files = options->files;
  std::optional<PrivateDirectory> imported;
  if (importing) {
    if (!settings->import) {
      Complain(std::string("--from needs an import: section in ") + config::kConfigPath);
      return kFailedStatus;
    }
    Result<PrivateDirectory> directory = PrivateDirectory::Create();
    if (!directory) {
      Complain(directory.error().Text());
      return kFailedStatus;
    }
    imported.emplace(std::move(*directory));
    const Result<import::ImportSummary> summary =
        import::RunImport({std::move(*settings->import), today.value_or(LocalToday()),
                           imported->Path(), http::Timeouts{}});
    if (!summary) {
      LogLine(summary.error().Text());
      return kFailedStatus;
    }
    LogLine(summary->line);
    files = {imported->Path() + "/today.json", imported->Path() + "/next-day.json"};
  }

  // Both files are checked, so that one run names every file to fix.
  const FreshnessRule rule{maxAge.value_or(settings->maxAge), std::chrono::system_clock::now()};
  std::vector<std::string> run{program};
  if (options->preview) {
    run.emplace_back("--preview");
  }
  bool usable = true;
  for (const std::string& file : files) {
    Result<std::string> argument = PlanArgument(file, rule);
    if (!argument) {
      Complain(argument.error().Text());
      usable = false;
      continue;
    }
    run.push_back(std::move(*argument));
  }
  if (!usable) {
    return kFailedStatus;
  }
  imported.reset();  // the plan is in the arguments now
  ExecProgram(*found, run);
  Complain("cannot run " + program + ": " + SystemReason(errno));
  return kCannotRunStatus;
}

}  // namespace vertretungsbot::post_plan
