#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "config/config.hpp"

namespace vertretungsbot::config {

// The keys of the configuration file, one row each: the decoder knows no key
// by name. Every key may be absent (the file is read leniently, nothing is
// required); an absent key leaves its field as the record's default.

enum class ValueKind : unsigned char {
  kText,     // any scalar, unconverted; null is the empty text
  kSection,  // a mapping of further keys; null resets them all
};

struct Section;

struct KeyRow {
  std::string_view key;
  ValueKind kind;
  std::string Bot::*text = nullptr;  // kText
  const Section* section = nullptr;  // kSection
};

// A mapping of keys, and how a mismatch line names it.
struct Section {
  std::span<const KeyRow> rows;
  std::string_view target;
};

constexpr KeyRow Text(std::string_view key, std::string Bot::*field) {
  return {key, ValueKind::kText, field};
}

inline constexpr KeyRow kBotKeys[] = {
    Text("homeserver_url", &Bot::HomeserverUrl),
    Text("user", &Bot::User),
    Text("password", &Bot::Password),
    Text("room_id", &Bot::RoomId),
    Text("access_token", &Bot::AccessToken),
};
inline constexpr std::size_t kBotKeyCount = std::size(kBotKeys);
inline constexpr Section kBotSection{kBotKeys, "config.Bot"};

inline constexpr KeyRow kRootKeys[] = {
    {"bot", ValueKind::kSection, nullptr, &kBotSection},
};
inline constexpr Section kRootSection{kRootKeys, "config.Config"};

}  // namespace vertretungsbot::config
