#pragma once

#include <cstddef>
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

// A text made when compiling, such as the names of a table joined: a
// constant that a row of keys can point into.
struct ConstantText {
  static constexpr std::size_t kCapacity = 200;
  char chars[kCapacity] = {};
  std::size_t size = 0;

  constexpr std::string_view View() const { return {chars, size}; }
};

// "PREFIX a, b or c SUFFIX": the names in the table's order, `between` after
// each but the last two, `last` between those.
template <typename T>
constexpr ConstantText JoinedNames(std::span<const NamedValue<T>> names, std::string_view prefix,
                                   std::string_view between, std::string_view last,
                                   std::string_view suffix) {
  ConstantText text;
  const auto add = [&text](std::string_view part) {
    for (char c : part) {
      if (text.size == ConstantText::kCapacity) {
        throw "ConstantText::kCapacity is too small";  // a compile error, never thrown
      }
      text.chars[text.size++] = c;
    }
  };
  add(prefix);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      add(i + 1 == names.size() ? last : between);
    }
    add(names[i].first);
  }
  add(suffix);
  return text;
}

// A whole number in one to nine decimal digits, nothing else.
std::optional<long> ParseDecimal(std::string_view text);

}  // namespace vertretungsbot::config
