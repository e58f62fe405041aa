#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "config/config.hpp"
#include "config/load_config.hpp"

namespace vertretungsbot::config {

// The keys of the configuration file, one row each: the decoder knows no key
// by name. Every key may be absent (the file is read leniently, nothing is
// required): an absent key leaves its field at the record's default, and so
// does a null value; an absent or null "import" leaves Config::Import empty.

enum class ValueKind : unsigned char {
  kText,     // any scalar, unconverted; only in "bot"
  kScalar,   // a scalar that `assign` parses
  kList,     // a sequence of scalars that `assign` parses one by one, or one such scalar
  kPairs,    // a mapping of scalar keys to scalars that `assignPair` parses, in order
  kSection,  // a mapping of the keys of `section`
  kRecords,  // a sequence of mappings of the keys of `section`: one record each, checked by
             // `finish`
};

struct Section;

// How the importer's command-line option of a kList key takes its value
// (a kScalar key's option gives the value, the last one given wins; a
// kPairs key's gives HEADER=FIELD, each one added).
enum class OptionValues : unsigned char {
  kItems,      // comma-separated items, each option replacing the earlier ones'
  kMoreItems,  // comma-separated items, added to the earlier options'
  kMore,       // one item, added to the earlier options'
};

struct KeyRow {
  std::string_view key;
  ValueKind kind;
  // What the value may be, for error lines; empty for texts and "bot".
  std::string_view allowed = {};
  // Decoded by a reader of these sections; kAll: only when all are read.
  Sections sections = Sections::kBot;
  std::string Bot::*text = nullptr;
  // kScalar: parses and stores; kList: parses and appends. False: not a valid value.
  bool (*assign)(Config&, std::string_view) = nullptr;
  // kPairs: parses the value of `key` and appends the pair, or replaces the
  // value of the pair at `at` when that is within the list.
  bool (*assignPair)(Config&, std::string_view key, std::string_view, std::size_t at) = nullptr;
  // Takes the value back to its default (a null value); for a section, every key.
  void (*reset)(Config&) = nullptr;
  // A collection starts: kList and kPairs empty their value, kSection makes
  // its record; kRecords: an item starts, and its record is appended.
  void (*start)(Config&) = nullptr;
  const Section* section = nullptr;
  // kRecords: the problem of the item just read, for its error line; empty when none.
  std::string (*finish)(const Config&) = nullptr;
  // kRecords: the problem of item `item` (from 0) with the whole document
  // read, for what a later key may decide; empty when none. Asked only of
  // the items without a problem of their own.
  std::string (*settle)(const Config&, std::size_t item) = nullptr;

  // The importer's option "--OPTION VALUE" for this key; empty for none.
  std::string_view option = {};
  // What its value must be, in "--OPTION: not WHAT: VALUE"; empty when any text will do.
  std::string_view optionWhat = {};
  OptionValues optionValues = OptionValues::kItems;
  // Puts the value of `key` in `from` in place of the one in `config`
  // (kPairs: in front of it, so that the given pairs win).
  void (*override)(Config& config, Config& from) = nullptr;

  // The row with its command-line option.
  constexpr KeyRow WithOption(std::string_view name, std::string_view what = {},
                              OptionValues values = OptionValues::kItems) const {
    KeyRow row = *this;
    row.option = name;
    row.optionWhat = what;
    row.optionValues = values;
    return row;
  }
};

// A mapping of keys, and how a mismatch line names it.
struct Section {
  std::span<const KeyRow> rows;
  std::string_view target;
};

namespace keys {

template <typename S>
S& SectionOf(Config& config);
template <>
inline Bot& SectionOf<Bot>(Config& config) {
  return config.Bot;
}
template <>
inline ImportSettings& SectionOf<ImportSettings>(Config& config) {
  return *config.Import;  // the decoder starts the section before any of its keys
}
template <>
inline PostPlanSettings& SectionOf<PostPlanSettings>(Config& config) {
  return config.PostPlan;
}
template <>
inline ClassRoom& SectionOf<ClassRoom>(Config& config) {
  return config.Bot.Rooms.back();  // the decoder appends an item before any of its keys
}

template <typename Member>
struct MemberOf;
template <typename Owner, typename Type>
struct MemberOf<Type Owner::*> {
  using Record = Owner;
};

template <auto field>
auto& FieldOf(Config& config) {
  return SectionOf<typename MemberOf<decltype(field)>::Record>(config).*field;
}

template <auto field>
void OverrideField(Config& config, Config& from) {
  FieldOf<field>(config) = FieldOf<field>(from);
}

template <auto field>
void OverridePairs(Config& config, Config& from) {
  auto pairs = FieldOf<field>(from);
  auto& configured = FieldOf<field>(config);
  pairs.insert(pairs.end(), configured.begin(), configured.end());
  configured = std::move(pairs);
}

template <auto field>
void ResetField(Config& config) {
  FieldOf<field>(config) = typename MemberOf<decltype(field)>::Record{}.*field;
}

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// The list that a kList row fills: an optional list is present once given.
template <auto field>
auto& ListOf(Config& config) {
  auto& value = FieldOf<field>(config);
  if constexpr (IsOptional<std::remove_reference_t<decltype(value)>>::value) {
    if (!value) {
      value.emplace();
    }
    return *value;
  } else {
    return value;
  }
}

template <auto field, auto parse>
bool AssignParsed(Config& config, std::string_view text) {
  auto value = parse(text);
  if (!value) {
    return false;
  }
  FieldOf<field>(config) = std::move(*value);
  return true;
}

template <auto field>
void StartList(Config& config) {
  ListOf<field>(config).clear();
}

template <auto field, auto parse>
bool AppendParsed(Config& config, std::string_view text) {
  auto value = parse(text);
  if (!value) {
    return false;
  }
  ListOf<field>(config).push_back(std::move(*value));
  return true;
}

template <auto field, auto parse>
bool AssignParsedPair(Config& config, std::string_view key, std::string_view text, std::size_t at) {
  auto value = parse(text);
  if (!value) {
    return false;
  }
  auto& pairs = FieldOf<field>(config);
  if (at < pairs.size()) {
    pairs[at].second = std::move(*value);
  } else {
    pairs.emplace_back(std::string(key), std::move(*value));
  }
  return true;
}

inline std::optional<std::string> AnyText(std::string_view text) { return std::string(text); }

inline void ResetBot(Config& config) { config.Bot = {}; }
inline void ResetRooms(Config& config) { config.Bot.Rooms.clear(); }
inline void StartClassRoom(Config& config) { config.Bot.Rooms.emplace_back(); }
inline std::string ClassRoomProblemOf(const Config& config) { return ClassRoomProblem(config.Bot); }
inline std::string ClassRoomSettledProblemOf(const Config& config, std::size_t item) {
  return ClassRoomSettledProblem(config.Bot, item);
}
inline void ResetImport(Config& config) { config.Import.reset(); }
inline void ResetPostPlan(Config& config) { config.PostPlan = {}; }

// A second "import" adds to the first, key by key.
inline void StartImport(Config& config) {
  if (!config.Import) {
    config.Import.emplace();
  }
}

}  // namespace keys

// The row makers, one per kind: each row below is one line.

constexpr KeyRow Text(std::string_view key, std::string Bot::*field) {
  return {.key = key, .kind = ValueKind::kText, .text = field};
}

template <auto field, auto parse>
constexpr KeyRow Scalar(std::string_view key, std::string_view allowed) {
  return {.key = key,
          .kind = ValueKind::kScalar,
          .allowed = allowed,
          .assign = &keys::AssignParsed<field, parse>,
          .reset = &keys::ResetField<field>,
          .override = &keys::OverrideField<field>};
}

template <auto field, auto parse = &keys::AnyText>
constexpr KeyRow List(std::string_view key, std::string_view allowed) {
  return {.key = key,
          .kind = ValueKind::kList,
          .allowed = allowed,
          .assign = &keys::AppendParsed<field, parse>,
          .reset = &keys::ResetField<field>,
          .start = &keys::StartList<field>,
          .override = &keys::OverrideField<field>};
}

template <auto field, auto parse>
constexpr KeyRow Pairs(std::string_view key, std::string_view allowed) {
  return {.key = key,
          .kind = ValueKind::kPairs,
          .allowed = allowed,
          .assignPair = &keys::AssignParsedPair<field, parse>,
          .reset = &keys::ResetField<field>,
          .start = &keys::StartList<field>,
          .override = &keys::OverridePairs<field>};
}

constexpr KeyRow SectionKey(std::string_view key, const Section& section, Sections sections,
                            void (*reset)(Config&), void (*start)(Config&) = nullptr) {
  return {.key = key,
          .kind = ValueKind::kSection,
          .sections = sections,
          .reset = reset,
          .start = start,
          .section = &section};
}

constexpr KeyRow Records(std::string_view key, const Section& section, std::string_view allowed,
                         void (*reset)(Config&), void (*start)(Config&),
                         std::string (*finish)(const Config&),
                         std::string (*settle)(const Config&, std::size_t)) {
  return {.key = key,
          .kind = ValueKind::kRecords,
          .allowed = allowed,
          .reset = reset,
          .start = start,
          .section = &section,
          .finish = finish,
          .settle = settle};
}

// The keys of one item of "rooms".
inline constexpr KeyRow kClassRoomKeys[] = {
    Scalar<&ClassRoom::RoomId, &ParseRoomId>("room_id",
                                             "a room ID such as !abc:example.org, in quotes"),
    List<&ClassRoom::Classes, &ParseClassName>(
        "classes", "a class name or a list of class names, such as 05A3 or Q1*"),
};
inline constexpr Section kClassRoomSection{kClassRoomKeys,
                                           "rooms (a mapping of room_id and classes)"};

inline constexpr KeyRow kBotKeys[] = {
    Text("homeserver_url", &Bot::HomeserverUrl),
    Text("user", &Bot::User),
    Text("password", &Bot::Password),
    Text("room_id", &Bot::RoomId),
    Text("access_token", &Bot::AccessToken),
    Scalar<&Bot::Updates, &ParseUpdates>("updates", "always, changed or replace"),
    Scalar<&Bot::KeepDays, &ParseKeepDays>("keep_days", "a whole number of days from 1 to 36500"),
    Records("rooms", kClassRoomSection, "a list of mappings of room_id and classes",
            &keys::ResetRooms, &keys::StartClassRoom, &keys::ClassRoomProblemOf,
            &keys::ClassRoomSettledProblemOf),
    Scalar<&Bot::AlertRoom, &ParseRoomId>("alert_room",
                                          "a room ID such as !abc:example.org, in quotes"),
};
inline constexpr std::size_t kBotKeyCount = std::size(kBotKeys);
inline constexpr Section kBotSection{kBotKeys, "config.Bot"};

// "a format (untis-html, untis-gpu014, indiware-mobil, webuntis-monitor)"
inline constexpr ConstantText kFormatOptionWhat =
    JoinedNames<ImportFormat>(kImportFormatNames, "a format (", ", ", ", ", ")");

// Each key with the importer's option that replaces it; "sources" is given
// by the command line's SOURCE words instead.
inline constexpr KeyRow kImportKeys[] = {
    Scalar<&ImportSettings::Format, &ParseImportFormat>("format", kImportFormatChoices.View())
        .WithOption("--format", kFormatOptionWhat.View()),
    List<&ImportSettings::Sources>("sources", "a text or a list of texts"),
    Scalar<&ImportSettings::Encoding, &ParseTextEncoding>("encoding", "auto, utf-8 or windows-1252")
        .WithOption("--encoding", "an encoding (auto, utf-8, windows-1252)"),
    Scalar<&ImportSettings::Separator, &ParseSeparator>("separator",
                                                        "one ASCII character, or \\t for a tab")
        .WithOption("--separator", "one character or \\t"),
    Scalar<&ImportSettings::Quote, &ParseQuote>("quote", "one ASCII character")
        .WithOption("--quote", "one character"),
    Pairs<&ImportSettings::Columns, &ParsePlanField>(
        "columns",
        "a mapping of header texts to hour, class, representative, teacher, subject, room, note "
        "or ignore")
        .WithOption("--column",
                    "a field (hour, class, representative, teacher, subject, room, note, ignore)"),
    List<&ImportSettings::Skip>("skip", "a text or a list of texts").WithOption("--skip"),
    List<&ImportSettings::SchoolDays, &ParseWeekday>(
        "school_days", "a weekday or a list of weekdays, such as mon, monday, mo or montag")
        .WithOption("--school-days", "a weekday"),
    List<&ImportSettings::FreeDays, &ParseDateRange>(
        "free_days", "a date YYYY-MM-DD or a range YYYY-MM-DD..YYYY-MM-DD, or a list of them")
        .WithOption("--free-days", "a date YYYY-MM-DD or a range YYYY-MM-DD..YYYY-MM-DD",
                    OptionValues::kMoreItems),
    List<&ImportSettings::LongNames>("long_names", "a text or a list of texts")
        .WithOption("--long-names", {}, OptionValues::kMore),
    Scalar<&ImportSettings::MaxAge, &ParseDuration>(
        "max_age", "a whole number with the unit s, m, h or d, such as 20h")
        .WithOption("--max-age", "a duration such as 20h, 90m or 3d"),
};
inline constexpr Section kImportSection{kImportKeys, "import (a mapping)"};

inline constexpr KeyRow kPostPlanKeys[] = {
    Scalar<&PostPlanSettings::MaxAge, &ParseDuration>(
        "max_age", "a whole number with the unit s, m, h or d, such as 20h"),
};
inline constexpr Section kPostPlanSection{kPostPlanKeys, "post_plan (a mapping)"};

inline constexpr KeyRow kRootKeys[] = {
    SectionKey("bot", kBotSection, Sections::kBot, &keys::ResetBot),
    SectionKey("import", kImportSection, Sections::kAll, &keys::ResetImport, &keys::StartImport),
    SectionKey("post_plan", kPostPlanSection, Sections::kAll, &keys::ResetPostPlan),
};
inline constexpr Section kRootSection{kRootKeys, "config.Config"};

// The decoder keeps texts and the items of records by their rows' place in kBotKeys.
constexpr bool NoBotKindsIn(std::span<const KeyRow> rows) {
  for (const KeyRow& row : rows) {
    if (row.kind == ValueKind::kText || row.kind == ValueKind::kRecords) {
      return false;
    }
  }
  return true;
}
static_assert(NoBotKindsIn(kImportKeys) && NoBotKindsIn(kPostPlanKeys) && NoBotKindsIn(kRootKeys) &&
              NoBotKindsIn(kClassRoomKeys));

}  // namespace vertretungsbot::config
