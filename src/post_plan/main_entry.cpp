#include "post_plan/main_entry.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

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
#include "plan/plan_argument.hpp"
#include "post/alert.hpp"
#include "post/main_entry.hpp"
#include "post_plan/options.hpp"
#include "post_plan/plan_file.hpp"
#include "post_plan/plan_text.hpp"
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

// The lines of a failed step, for the notice in the alert room.
using FailureLines = std::vector<std::string>;

// A line of the wrapper's own that a failed step ends with, kept for the notice.
void ComplainOfFailure(FailureLines& failures, std::string message) {
  Complain(message);
  failures.push_back(std::move(message));
}

// A step's value, or the exit status that the process ends with, the step's
// line already written.
template <typename T>
using Step = tl::expected<T, int>;

tl::unexpected<int> EndWith(int status) { return tl::unexpected(status); }

// The command line, understood.
struct Invocation {
  Options options;
  std::optional<std::chrono::year_month_day> today;  // --today
  std::optional<std::chrono::seconds> maxAge;        // --max-age
};

// The tool that posts: this process itself, or the program that
// VERTRETUNGSBOT names, run in its place with the plan as its arguments.
struct Poster {
  std::string name;                 // as VERTRETUNGSBOT gives it
  std::optional<std::string> path;  // where it was found; nullopt for this process
};

// The plan as the checks passed it: for each day its JSON text, or "-".
struct CheckedPlan {
  std::vector<std::string> days;
};

// --help and --version end the run; a usage error, a --today that is no date
// or a --max-age that is no duration too.
Step<Invocation> ReadCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!arguments.empty() && (arguments[0] == "-h" || arguments[0] == "--help")) {
    WriteAll(STDOUT_FILENO, kUsage);
    return EndWith(kSucceededStatus);
  }
  if (!arguments.empty() && arguments[0] == "--version") {
    WriteAll(STDOUT_FILENO, std::string(kProgramName) + " " + kVersion + "\n");
    return EndWith(kSucceededStatus);
  }
  std::optional<Options> options = ParseOptions(arguments);
  if (!options) {
    WriteAll(STDERR_FILENO, kUsage);
    return EndWith(kUsageStatus);
  }
  if (options->today && !options->from && !options->autoFrom) {
    Complain("--today needs --from or --auto");
    return EndWith(kUsageStatus);
  }
  Invocation invocation{std::move(*options), std::nullopt, std::nullopt};
  const Options& given = invocation.options;
  if (given.today) {
    invocation.today = ParseIsoDate(*given.today);
    if (!invocation.today) {
      Complain("--today " + *given.today + ": not a date (YYYY-MM-DD, such as 2026-12-21)");
      return EndWith(kUsageStatus);
    }
  }
  if (given.maxAge) {
    invocation.maxAge = config::ParseDuration(*given.maxAge);
    if (!invocation.maxAge) {
      Complain("--max-age " + *given.maxAge +
               ": not a duration (a number and a unit: 20h, 90m, 2d or 3600s)");
      return EndWith(kUsageStatus);
    }
  }
  return invocation;
}

// This process, unless VERTRETUNGSBOT names a program, which must be there.
Step<Poster> ChoosePoster() {
  const char* named = std::getenv("VERTRETUNGSBOT");
  if (named == nullptr || *named == '\0') {
    return Poster{"vertretungsbot", std::nullopt};
  }
  Poster poster{named, FindProgram(named)};
  if (!poster.path) {
    Complain("cannot find " + poster.name +
             " (install vertretungsbot, or set VERTRETUNGSBOT to its path)");
    return EndWith(kFailedStatus);
  }
  return poster;
}

// The wrapper's settings, and whether this run imports. --auto lets one
// service or crontab line serve both set-ups: a machine without an import:
// section posts its two files exactly as it always has.
Step<std::pair<Settings, bool>> ReadTheSettings(const Invocation& invocation) {
  Result<Settings> settings = ReadSettings(config::kConfigPath, invocation.options.from);
  if (!settings) {
    Complain(settings.error().Text());
    return EndWith(kFailedStatus);
  }
  const bool importing =
      invocation.options.from || (invocation.options.autoFrom && settings->import);
  if (!importing && invocation.today) {
    // The files hold the days their export chose; a preview of another day
    // from them would mislead.
    Complain(std::string("--today needs an import: section in ") + config::kConfigPath);
    return EndWith(kFailedStatus);
  }
  if (importing && !settings->import) {
    Complain(std::string("--from needs an import: section in ") + config::kConfigPath);
    return EndWith(kFailedStatus);
  }
  return std::pair{std::move(*settings), importing};
}

// Both files checked, so that one run names every file to fix.
Step<CheckedPlan> CheckPlanFiles(const std::vector<std::string>& files, const FreshnessRule& rule,
                                 PlanRoute route, FailureLines& failures) {
  CheckedPlan plan;
  bool usable = true;
  for (const std::string& file : files) {
    if (file == "-") {
      plan.days.push_back(file);
      continue;
    }
    Result<std::string> text = ReadPlanFile(file, rule, route);
    if (!text) {
      ComplainOfFailure(failures, text.error().Text());
      usable = false;
      continue;
    }
    plan.days.push_back(std::move(*text));
  }
  if (!usable) {
    return EndWith(kFailedStatus);
  }
  return plan;
}

// The import's summary line, then its two plan files' texts, checked as the
// files would be.
Step<CheckedPlan> Import(const config::ImportSettings& settings, std::chrono::year_month_day today,
                         FailureLines& failures) {
  Result<import::ImportedPlan> imported = import::ImportPlan(settings, today, http::Timeouts{});
  if (!imported) {
    LogLine(imported.error().Text());
    failures.push_back(imported.error().Text());
    return EndWith(kFailedStatus);
  }
  if (imported->summary.dayOff) {
    // No school, no plan: nobody is signed in and nothing alerts.
    Complain(imported->summary.days + ": nothing posted");
    return EndWith(kSucceededStatus);
  }
  LogLine(imported->summary.line);
  CheckedPlan plan;
  for (auto [name, text] : {std::pair{"today.json", &imported->today},
                            std::pair{"next-day.json", &imported->nextDay}}) {
    Result<std::string> checked = CheckPlanText(name, std::move(*text));
    if (!checked) {
      ComplainOfFailure(failures, checked.error().Text());
      return EndWith(kFailedStatus);
    }
    plan.days.push_back(std::move(*checked));
  }
  return plan;
}

// The import into a private directory, for another program that reads its
// plan from the two files' Base64 texts; the directory goes with the object.
Step<std::vector<std::string>> ImportForAnotherProgram(std::optional<PrivateDirectory>& directory,
                                                       config::ImportSettings settings,
                                                       std::chrono::year_month_day today,
                                                       FailureLines& failures) {
  Result<PrivateDirectory> created = PrivateDirectory::Create();
  if (!created) {
    ComplainOfFailure(failures, created.error().Text());
    return EndWith(kFailedStatus);
  }
  directory.emplace(std::move(*created));
  const Result<import::ImportSummary> summary =
      import::RunImport({std::move(settings), today, directory->Path(), http::Timeouts{}});
  if (!summary) {
    LogLine(summary.error().Text());
    failures.push_back(summary.error().Text());
    return EndWith(kFailedStatus);
  }
  if (summary->dayOff) {
    Complain(summary->days + ": nothing posted");
    return EndWith(kSucceededStatus);
  }
  LogLine(summary->line);
  return std::vector<std::string>{directory->Path() + "/today.json",
                                  directory->Path() + "/next-day.json"};
}

// The post, in this process: what `vertretungsbot [--preview] TODAY NEXT_DAY`
// does with these days, without their Base64 text.
int PostHere(const CheckedPlan& plan, bool preview) {
  const plan::PlanArguments arguments{plan.days[0], plan.days[1], plan::PlanForm::kJson};
  return preview ? post::PreviewRun(arguments) : post::PostRun(arguments, http::Timeouts{});
}

// The post by another program, run in this process's place with each day as
// its Base64 text. Returns only when it cannot be run.
int PostByProgram(const Poster& poster, const CheckedPlan& plan, bool preview) {
  std::vector<std::string> run{poster.name};
  if (preview) {
    run.emplace_back("--preview");
  }
  for (const std::string& day : plan.days) {
    run.push_back(day == "-" ? day : Base64Encode(day));
  }
  ExecProgram(*poster.path, run);
  Complain("cannot run " + poster.name + ": " + SystemReason(errno));
  return kCannotRunStatus;
}

// A step of the plan's checks or its import: when it failed, and the run
// posts rather than previews, its lines go to the alert room too.
template <typename T>
Step<T> Told(Step<T> step, const FailureLines& failures, const Settings& settings, bool preview) {
  if (!step && !failures.empty() && !preview) {
    post::TellAlertRoom(settings.account, kProgramName, failures, http::Timeouts{});
  }
  return step;
}

// The steps of a run, each of which may end it.
Step<int> Run(int argc, const char* const* argv) {
  Invocation invocation;
  VB_TRY_ASSIGN(invocation, ReadCommandLine(argc, argv));
  Poster poster;
  VB_TRY_ASSIGN(poster, ChoosePoster());
  std::pair<Settings, bool> read;
  VB_TRY_ASSIGN(read, ReadTheSettings(invocation));
  auto& [settings, importing] = read;
  const std::chrono::year_month_day today = invocation.today.value_or(LocalToday());
  const bool preview = invocation.options.preview;
  FailureLines failures;

  if (!poster.path) {
    CheckedPlan plan;
    if (importing) {
      VB_TRY_ASSIGN(plan,
                    Told(Import(*settings.import, today, failures), failures, settings, preview));
    } else {
      const FreshnessRule rule{invocation.maxAge.value_or(settings.maxAge),
                               std::chrono::system_clock::now()};
      VB_TRY_ASSIGN(plan, Told(CheckPlanFiles(invocation.options.files, rule,
                                              PlanRoute::kThisProcess, failures),
                               failures, settings, preview));
    }
    return PostHere(plan, preview);
  }

  std::optional<PrivateDirectory> directory;
  std::vector<std::string> files = invocation.options.files;
  if (importing) {
    VB_TRY_ASSIGN(files, Told(ImportForAnotherProgram(directory, std::move(*settings.import), today,
                                                      failures),
                              failures, settings, preview));
  }
  const FreshnessRule rule{invocation.maxAge.value_or(settings.maxAge),
                           std::chrono::system_clock::now()};
  CheckedPlan plan;
  VB_TRY_ASSIGN(plan, Told(CheckPlanFiles(files, rule, PlanRoute::kOneArgument, failures), failures,
                           settings, preview));
  directory.reset();  // the plan is in the arguments now
  return PostByProgram(poster, plan, preview);
}

}  // namespace

int Main(int argc, const char* const* argv) {
  const Step<int> status = Run(argc, argv);
  return status ? *status : status.error();
}

}  // namespace vertretungsbot::post_plan
