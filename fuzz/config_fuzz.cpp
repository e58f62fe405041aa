// The configuration reader: any file contents give a Config whose texts are
// valid UTF-8 and whose values are in range, or exactly the "failed to
// unmarshal config" failure. Reading all sections reads "bot" exactly as the
// posting tool does, and fails wherever the posting tool's reader fails.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "config/config.hpp"
#include "config/load_config.hpp"
#include "fuzz_check.hpp"

namespace {

using vertretungsbot::config::Config;
using vertretungsbot::config::Sections;
using vertretungsbot::utf8::IsValid;

bool AllValid(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (!IsValid(text)) {
      return false;
    }
  }
  return true;
}

// Tab or 0x20 to 0x7e. A byte from 0x80 up fails whether char is signed (negative, below ' ') or
// unsigned (above '~').
bool IsFieldCharacter(char c) { return c == '\t' || (c >= ' ' && c <= '~'); }

// Expects a config read with Sections::kAll; the default reading must leave Import unset.
void CheckImport(const Config& config) {
  // Stands before the early return, so the age limit is checked even when the input has no import
  // section.
  FUZZ_CHECK(config.PostPlan.MaxAge.count() >= 1);
  if (!config.Import) {
    return;
  }
  const auto& import = *config.Import;
  FUZZ_CHECK(AllValid(import.Sources) && AllValid(import.LongNames));
  // An absent Skip passes; a present one, even if empty, goes through AllValid.
  FUZZ_CHECK(!import.Skip || AllValid(*import.Skip));
  FUZZ_CHECK(IsFieldCharacter(import.Separator) && IsFieldCharacter(import.Quote));
  for (const auto& [header, field] : import.Columns) {
    FUZZ_CHECK(IsValid(header));
  }
  for (const auto& range : import.FreeDays) {
    // Ordering alone would not show that both ends are real dates, hence ok() on each. A range of
    // one day, first equal to last, passes.
    FUZZ_CHECK(range.first.ok() && range.last.ok() && range.first <= range.last);
  }
  if (import.SchoolDays) {
    for (const auto day : *import.SchoolDays) {
      FUZZ_CHECK(day.ok());
    }
  }
}

// Each class room a room ID, its classes and a room of its own.
void CheckRooms(const vertretungsbot::config::Bot& bot) {
  for (std::size_t i = 0; i < bot.Rooms.size(); ++i) {
    const auto& room = bot.Rooms[i];
    FUZZ_CHECK(vertretungsbot::config::ParseRoomId(room.RoomId).has_value());
    FUZZ_CHECK(room.RoomId != bot.RoomId);
    FUZZ_CHECK(!room.Classes.empty());
    for (const std::string& name : room.Classes) {
      FUZZ_CHECK(IsValid(name) && vertretungsbot::config::ParseClassName(name).has_value());
    }
    // Compares each pair once: with three rooms, 1 with 0, then 2 with 0 and 1.
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      FUZZ_CHECK(bot.Rooms[earlier].RoomId != room.RoomId);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto config = vertretungsbot::config::ParseConfig(input);
  const auto all = vertretungsbot::config::ParseConfig(input, Sections::kAll);
  if (!all) {
    // rfind at position 0 matches only at the start, so this is a prefix test; the detail after it
    // is left open.
    FUZZ_CHECK(all.error().Text().rfind("failed to unmarshal config yaml: ", 0) == 0);
  }
  if (!config) {
    FUZZ_CHECK(config.error().Text().rfind("failed to unmarshal config yaml: ", 0) == 0);
    // One direction only: the full reading may fail alone, and then the checks on the default
    // reading's bot still run below.
    FUZZ_CHECK(!all);
    return 0;
  }
  const auto& bot = config->Bot;
  FUZZ_CHECK(IsValid(bot.HomeserverUrl));
  FUZZ_CHECK(IsValid(bot.User));
  FUZZ_CHECK(IsValid(bot.Password));
  FUZZ_CHECK(IsValid(bot.RoomId));
  FUZZ_CHECK(IsValid(bot.AccessToken));
  FUZZ_CHECK(bot.KeepDays >= 0 && bot.KeepDays <= vertretungsbot::config::kMaxKeepDays);
  FUZZ_CHECK(!config->Import);
  CheckRooms(bot);
  if (all) {
    const auto& same = all->Bot;
    // Compared member by member, so a member added to Bot goes unchecked until it is listed here.
    FUZZ_CHECK(same.HomeserverUrl == bot.HomeserverUrl && same.User == bot.User &&
               same.Password == bot.Password && same.RoomId == bot.RoomId &&
               same.AccessToken == bot.AccessToken && same.Updates == bot.Updates &&
               same.KeepDays == bot.KeepDays && same.Rooms == bot.Rooms);
    CheckImport(*all);
  }
  return 0;
}
