#pragma once

#include <string_view>

#include "json/reader.hpp"

namespace vertretungsbot::fuzz {

// A listed member as the answers' decoders must see it: the member itself, or
// nullptr for a missing or null one.
inline const json::Value* Listed(const json::Value& object, std::string_view key) {
  const json::Value* member = json::FindMember(object, key);
  return member != nullptr && member->kind != json::Kind::kNull ? member : nullptr;
}

}  // namespace vertretungsbot::fuzz
