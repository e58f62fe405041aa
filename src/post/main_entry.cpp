#include "post/main_entry.hpp"

#include <csignal>
#include <string>
#include <string_view>

#include "common/dates.hpp"
#include "common/exit_status.hpp"
#include "common/log.hpp"
#include "common/result.hpp"
#include "config/delivery.hpp"
#include "config/load_config.hpp"
#include "post/check.hpp"
#include "post/preview.hpp"
#include "post/send_message.hpp"
#include "version.hpp"

namespace vertretungsbot::post {
namespace {

constexpr std::string_view kUsageLine =
    "usage: vertretungsbot TODAY NEXT_DAY (each the Base64 text of a JSON array of "
    "plan entries, or - for a day without entries)";

constexpr std::string_view kPreviewUsageLine =
    "usage: vertretungsbot --preview TODAY NEXT_DAY (each the Base64 text of a JSON array of "
    "plan entries, or - for a day without entries)";

// Split around the configuration path, which has its one home in config.
constexpr std::string_view kHelpBeforePath =
    "usage: vertretungsbot TODAY NEXT_DAY\n"
    "       vertretungsbot --check\n"
    "       vertretungsbot --preview TODAY NEXT_DAY\n"
    "\n"
    "Posts the substitution plan for today and the next day into the Matrix room\n"
    "named in ";

constexpr std::string_view kHelpAfterPath =
    " (relative to the working directory).\n"
    "\n"
    "  TODAY, NEXT_DAY  the Base64 text of a JSON array of plan entries, each an\n"
    "                   object with hour, class, representative, teacher,\n"
    "                   subject, room and note; or - for a day without entries\n"
    "\n"
    "  --check          sign in and check the account and the room without\n"
    "                   posting, read the import: section's export without\n"
    "                   writing, and name unknown keys: one ok:, problem: or\n"
    "                   warning: line per check\n"
    "  --preview        print the plain text of the message for TODAY and\n"
    "                   NEXT_DAY (of each part on a heavy day); sends nothing\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "\n"
    "The log goes to standard error. Exit status: 0 sent (or checked, previewed),\n"
    "1 failed or a problem found, 2 usage error.\n";

// The words of the command line that a run has: the program's name and the
// two plan arguments.
constexpr int kRunWords = 3;

// A peer that closes its connection must give an error value, not a signal.
void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// Loads the configuration into config::Cfg; false, its failure logged, when
// it cannot be read.
bool ConfigurationLoaded() {
  const Result<void> loaded = config::LoadConfig();
  if (!loaded) {
    LogLine(loaded.error().Text());
  }
  return loaded.has_value();
}

void LogParts(const Preview& preview) {
  if (preview.parts > 1) {
    LogLine("the plan is too large for one message and would be posted in " +
            std::to_string(preview.parts) + " parts");
  }
}

std::string Entries(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// --preview with class rooms: each room's message after a line that names
// the room and its entries, a room that would receive nothing said so.
int PreviewRooms(const config::Bot& bot, const plan::PlanArguments& plan) {
  const Result<plan::DecodedPlan> decoded = plan::DecodePlan(plan);
  if (!decoded) {
    LogLine(decoded.error().Text());
    return kFailedStatus;
  }
  const config::Account account = config::AccountOf(bot);
  std::string separator;
  // A room's message after its line; false when it could not be composed.
  const auto show = [&](const config::Room& room, const plan::PlanArguments& arguments,
                        const std::string& line) {
    const Result<Preview> preview = PreviewText(arguments, PreviewBudget(account, room));
    if (!preview) {
      LogLine(preview.error().Text());
      return false;
    }
    PrintToStdout(separator + line + "\n" + preview->text);
    LogParts(*preview);
    return true;
  };
  for (const config::Room& room : config::RoomsOf(bot)) {
    const ScopedLogPrefix prefix(RoomLinePrefix(room));
    const std::string named = "room " + room.RoomId + ": ";
    bool shown = true;
    if (room.Classes.empty()) {
      shown = show(
          room, plan,
          named +
              Entries(decoded->todayRepresentation.size() + decoded->nextDayRepresentation.size()) +
              ", the whole plan");
    } else if (const ClassPlan classPlan = ClassPlanOf(*decoded, room.Classes);
               classPlan.entries == 0) {
      PrintToStdout(separator + named + "no entries of its classes: nothing would be posted\n");
    } else {
      shown = show(room, classPlan.Arguments(), named + Entries(classPlan.entries));
    }
    if (!shown) {
      return kFailedStatus;
    }
    separator = "\n";
  }
  return kSucceededStatus;
}

}  // namespace

int PreviewRun(const plan::PlanArguments& plan) {
  // Read only for the size of each message: a preview needs no configuration.
  const Result<config::Config> config = config::ReadConfigFile(config::kConfigPath);
  if (config && !config->Bot.Rooms.empty()) {
    return PreviewRooms(config->Bot, plan);
  }
  const Result<Preview> preview = PreviewText(
      plan, config ? PreviewBudget(config::AccountOf(config->Bot), config::RoomOf(config->Bot))
                   : PreviewBudget());
  if (!preview) {
    LogLine(preview.error().Text());
    return kFailedStatus;
  }
  PrintToStdout(preview->text);
  LogParts(*preview);
  return kSucceededStatus;
}

int PostRun(const plan::PlanArguments& plan, const http::Timeouts& timeouts) {
  IgnoreBrokenPipes();
  if (!ConfigurationLoaded()) {
    return kFailedStatus;
  }
  LogLine(std::to_string(kRunWords));
  return SendMessage(config::AccountOf(config::Cfg.Bot), config::RoomsOf(config::Cfg.Bot), plan,
                     timeouts);
}

int Main(int argc, const char* const* argv, const http::Timeouts& timeouts) {
  IgnoreBrokenPipes();

  if (argc >= 2 && std::string_view(argv[1]) == "--preview") {
    // No count line, nothing sent.
    if (argc != 4) {
      LogLine(kPreviewUsageLine);
      return kUsageStatus;
    }
    return PreviewRun({argv[2], argv[3]});
  }
  const bool check = argc == 2 && std::string_view(argv[1]) == "--check";

  if (argc == 2) {
    const std::string_view only = argv[1];
    if (only == "--help" || only == "-h") {
      PrintToStdout(std::string(kHelpBeforePath) + config::kConfigPath +
                    std::string(kHelpAfterPath));
      return kSucceededStatus;
    }
    if (only == "--version") {
      PrintToStdout(std::string("vertretungsbot ") + kVersion + "\n");
      return kSucceededStatus;
    }
  }

  if (argc == kRunWords) {
    return PostRun({argv[1], argv[2]}, timeouts);
  }
  if (!ConfigurationLoaded()) {
    return check ? ConfigurationUnreadable() : kFailedStatus;
  }
  if (check) {
    // The import first, as the morning run has it before it signs in.
    const bool fileSound = CheckConfigurationFile(config::kConfigPath, LocalToday(), timeouts);
    const int status =
        Check(config::AccountOf(config::Cfg.Bot), config::RoomsOf(config::Cfg.Bot), timeouts);
    return fileSound ? status : kFailedStatus;
  }
  // Another count of words is logged as a run logs its own, then the usage.
  LogLine(std::to_string(argc));
  LogLine(kUsageLine);
  return kUsageStatus;
}

}  // namespace vertretungsbot::post
