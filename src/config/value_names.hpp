#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace vertretungsbot::config {

// A value and the one name it is written with.
template <typename T>
using NamedValue = std::pair<std::string_view, T>;

template <typename T>
std::optional<T> ValueNamed(std::span<const NamedValue<T>> names, std::string_view text) {
  for (const auto& [name, value] : names) {
    if (name == text) {
      return value;
    }
  }
  return std::nullopt;
}

template <typename T>
std::string_view NameOf(std::span<const NamedValue<T>> names, T value) {
  for (const auto& [name, named] : names) {
    if (named == value) {
      return name;
    }
  }
  return {};
}

// A whole number in one to nine decimal digits, nothing else.
std::optional<long> ParseDecimal(std::string_view text);

}  // namespace vertretungsbot::config
