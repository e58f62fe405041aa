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

// The options that are no key of the configuration.
constexpr std::string_view kOwnOptions[] = {"--today", "--output-dir", "--config"};

const config::KeyRow* KeyOfOption(std::string_view option) {
  for (const config::KeyRow& row : config::kImportKeys) {
    if (!row.option.empty() && row.option == option) {
      return &row;
    }
  }
  return nullptr;
}

// One option of a key, read by the key's row into `given`; `again` when the
// option came before.
Result<void> ReadKeyOption(const config::KeyRow& row, std::string_view value, bool again,
                           config::Config& given) {
  const auto invalid = [&row](std::string_view item) {
    return Fail(std::string(row.option) + ": not " + std::string(row.optionWhat) + ": " +
                std::string(item));
  };
  switch (row.kind) {
    case config::ValueKind::kPairs: {
      const std::size_t split = value.rfind('=');
      if (split == std::string_view::npos || split == 0) {
        return Fail(std::string(row.option) + ": not HEADER=FIELD: " + std::string(value));
      }
      const std::string_view field = value.substr(split + 1);
      if (!row.assignPair(given, value.substr(0, split), field, std::string_view::npos)) {
        return invalid(field);
      }
      return {};
    }
    case config::ValueKind::kList:
      if (row.optionValues == config::OptionValues::kItems || !again) {
        row.start(given);
      }
      if (row.optionValues == config::OptionValues::kMore) {
        if (!row.assign(given, value)) {
          return invalid(value);
        }
        return {};
      }
      for (const std::string_view item : ListItems(value)) {
        if (!row.assign(given, item)) {
          return invalid(item);
        }
      }
      return {};
    default:
      if (!row.assign(given, value)) {
        return invalid(value);
      }
      return {};
  }
}

}  // namespace

Result<CommandLine> ParseCommandLine(const std::vector<std::string_view>& words) {
  CommandLine line;
  config::Config given;
  given.Import.emplace();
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
    const config::KeyRow* key = KeyOfOption(option);
    if (key == nullptr && std::find(std::begin(kOwnOptions), std::end(kOwnOptions), option) ==
                              std::end(kOwnOptions)) {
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

    if (key != nullptr) {
      const bool again = std::find(line.given.begin(), line.given.end(), key) != line.given.end();
      VB_TRY(ReadKeyOption(*key, value, again, given));
      if (!again) {
        line.given.push_back(key);
      }
    } else if (option == "--today") {
      VB_TRY_ASSIGN(line.today, ReadValue(option, value, &ParseIsoDate, "a date YYYY-MM-DD"));
    } else if (option == "--output-dir") {
      line.outputDir = value;
    } else {  // --config
      line.configPath = std::string(value);
    }
  }
  line.settings = std::move(*given.Import);
  return line;
}

config::ImportSettings WithOverrides(config::ImportSettings settings, const CommandLine& line) {
  config::Config configured;
  configured.Import = std::move(settings);
  config::Config given;
  given.Import = line.settings;
  for (const config::KeyRow* key : line.given) {
    key->override(configured, given);
  }
  if (!line.sources.empty()) {
    configured.Import->Sources = line.sources;
  }
  return std::move(*configured.Import);
}

}  // namespace vertretungsbot::import
