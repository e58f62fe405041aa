#include "import/command_line.hpp"

#include <algorithm>
#include <iterator>

#include "common/dates.hpp"

namespace vertretungsbot::import {
namespace {

// The items of a comma-separated list, each without surrounding blanks;
// none for the empty text.
std::vector<std::string_view> ListItems(std::string_view text) {
  std::vector<std::string_view> items;
  if (text.find_first_not_of(' ') == std::string_view::npos) {
    return items;
  }
  for (;;) {
    const std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    const std::size_t begin = item.find_first_not_of(' ');
    item = begin == std::string_view::npos
               ? std::string_view()
               : item.substr(begin, item.find_last_not_of(' ') - begin + 1);
    items.push_back(item);
    if (comma == std::string_view::npos) {
      return items;
    }
    text.remove_prefix(comma + 1);
  }
}

// A value read by the configuration's own parser of it, so that both read
// values alike, or "OPTION: not WHAT: VALUE".
template <typename T>
Result<T> ReadValue(std::string_view option, std::string_view value,
                    std::optional<T> (*parse)(std::string_view), std::string_view what) {
  std::optional<T> parsed = parse(value);
  if (!parsed) {
    return Fail(std::string(option) + ": not " + std::string(what) + ": " + std::string(value));
  }
  return *parsed;
}

constexpr std::string_view kFieldNames =
    "a field (hour, class, representative, teacher, subject, room, note, ignore)";

}  // namespace

Result<CommandLine> ParseCommandLine(const std::vector<std::string_view>& words) {
  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (optionsEnded || word.size() < 2 || word.front() != '-') {
      line.sources.emplace_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      line.help = true;
      continue;
    }
    if (word == "--version") {
      line.version = true;
      continue;
    }
    if (word == "--explain") {
      line.explain = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string_view option = word.substr(0, equals);
    // Every other option takes a value.
    constexpr std::string_view kValued[] = {
        "--today", "--output-dir", "--config", "--format",      "--encoding",  "--separator",
        "--quote", "--column",     "--skip",   "--school-days", "--free-days", "--long-names",
    };
    if (std::find(std::begin(kValued), std::end(kValued), option) == std::end(kValued)) {
      return Fail("unknown option " + std::string(option));
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      value = words[++i];
    } else {
      return Fail(std::string(option) + " needs a value");
    }

    if (option == "--today") {
      line.today = ParseIsoDate(value);
      if (!line.today) {
        return Fail("--today: not a date YYYY-MM-DD: " + std::string(value));
      }
    } else if (option == "--output-dir") {
      line.outputDir = value;
    } else if (option == "--config") {
      line.configPath = std::string(value);
    } else if (option == "--format") {
      VB_TRY_ASSIGN(line.format, ReadValue(option, value, &config::ParseImportFormat,
                                           "a format (untis-html, untis-gpu014, indiware-mobil)"));
    } else if (option == "--encoding") {
      VB_TRY_ASSIGN(line.encoding, ReadValue(option, value, &config::ParseTextEncoding,
                                             "an encoding (auto, utf-8, windows-1252)"));
    } else if (option == "--separator") {
      VB_TRY_ASSIGN(line.separator,
                    ReadValue(option, value, &config::ParseSeparator, "one character or \\t"));
    } else if (option == "--quote") {
      VB_TRY_ASSIGN(line.quote, ReadValue(option, value, &config::ParseQuote, "one character"));
    } else if (option == "--column") {
      const std::size_t split = value.rfind('=');
      if (split == std::string_view::npos || split == 0) {
        return Fail("--column: not HEADER=FIELD: " + std::string(value));
      }
      config::PlanField field{};
      VB_TRY_ASSIGN(
          field, ReadValue(option, value.substr(split + 1), &config::ParsePlanField, kFieldNames));
      line.columns.emplace_back(std::string(value.substr(0, split)), field);
    } else if (option == "--skip") {
      line.skip.emplace();
      for (const std::string_view item : ListItems(value)) {
        line.skip->emplace_back(item);
      }
    } else if (option == "--school-days") {
      line.schoolDays.emplace();
      for (const std::string_view item : ListItems(value)) {
        std::chrono::weekday day;
        VB_TRY_ASSIGN(day, ReadValue(option, item, &config::ParseWeekday, "a weekday"));
        line.schoolDays->push_back(day);
      }
    } else if (option == "--free-days") {
      if (!line.freeDays) {
        line.freeDays.emplace();
      }
      for (const std::string_view item : ListItems(value)) {
        config::DateRange range;
        VB_TRY_ASSIGN(range, ReadValue(option, item, &config::ParseDateRange,
                                       "a date YYYY-MM-DD or a range YYYY-MM-DD..YYYY-MM-DD"));
        line.freeDays->push_back(range);
      }
    } else {  // --long-names
      if (!line.longNames) {
        line.longNames.emplace();
      }
      line.longNames->emplace_back(value);
    }
  }
  return line;
}

config::ImportSettings WithOverrides(config::ImportSettings settings, const CommandLine& line) {
  if (line.format) {
    settings.Format = line.format;
  }
  if (!line.sources.empty()) {
    settings.Sources = line.sources;
  }
  if (line.encoding) {
    settings.Encoding = *line.encoding;
  }
  if (line.separator) {
    settings.Separator = *line.separator;
  }
  if (line.quote) {
    settings.Quote = *line.quote;
  }
  if (!line.columns.empty()) {
    std::vector<std::pair<std::string, config::PlanField>> columns = line.columns;
    columns.insert(columns.end(), settings.Columns.begin(), settings.Columns.end());
    settings.Columns = std::move(columns);
  }
  if (line.skip) {
    settings.Skip = line.skip;
  }
  if (line.schoolDays) {
    settings.SchoolDays = line.schoolDays;
  }
  if (line.freeDays) {
    settings.FreeDays = *line.freeDays;
  }
  if (line.longNames) {
    settings.LongNames = *line.longNames;
  }
  return settings;
}

}  // namespace vertretungsbot::import
