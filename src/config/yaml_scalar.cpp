/*
 * Finds the type of an unquoted scalar from its spelling alone. PlainScalarTag tries null, bool,
 * the special floats, integers and other floats in turn, and falls back to text. No number is
 * computed, so a value of any length can be classified without overflow. ShortTag is separate and
 * serves tags that were written out.
 */
#include "config/yaml_scalar.hpp"

#include <cstddef>
#include <initializer_list>

#include "common/digits.hpp"

namespace vertretungsbot::config {
namespace {

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> forms) {
  for (std::string_view form : forms) {
    if (value == form) {
      return true;
    }
  }
  return false;
}

// Digits of one base, with underscores anywhere; at least one digit.
template <typename IsDigitOfBase>
bool AllDigitsOf(std::string_view digits, IsDigitOfBase isDigit) {
  // Keeps a bare prefix such as "0x", or one followed by underscores only, from counting as a
  // number.
  bool any = false;
  for (char c : digits) {
    if (isDigit(c)) {
      any = true;
    } else if (c != '_') {
      return false;
    }
  }
  return any;
}

std::string_view WithoutSign(std::string_view value) {
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    value.remove_prefix(1);
  }
  return value;
}

bool IsInt(std::string_view value) {
  const std::string_view v = WithoutSign(value);
  if (v.empty()) {
    return false;
  }
  if (v.starts_with("0b")) {
    return AllDigitsOf(v.substr(2), [](char c) { return c == '0' || c == '1'; });
  }
  if (v.starts_with("0x")) {
    return AllDigitsOf(v.substr(2), IsHexDigit);
  }
  if (v == "0") {
    return true;
  }
  // A leading 0 means octal: "017" is an integer, while "08" fails here and, having no point or
  // exponent, ends as text.
  if (v.front() == '0') {
    return AllDigitsOf(v.substr(1), [](char c) { return c >= '0' && c <= '7'; });
  }
  return v.front() != '_' && AllDigitsOf(v, IsAsciiDigit);
}

// A decimal with a point or an exponent (a plain integer is an int or a text).
bool IsFloat(std::string_view value) {
  const std::string_view v = WithoutSign(value);
  std::size_t i = 0;
  // Moves `i` past a run of digits and tells whether it moved at all.
  const auto skipDigits = [&](bool underscores) {
    const std::size_t start = i;
    while (i < v.size() && (IsAsciiDigit(v[i]) || (underscores && v[i] == '_'))) {
      ++i;
    }
    return i > start;
  };
  bool mantissa = false;
  bool point = false;
  if (i < v.size() && IsAsciiDigit(v[i])) {
    mantissa = skipDigits(true);
  }
  if (i < v.size() && v[i] == '.') {
    point = true;
    ++i;
    // The call stands first because || would skip it once `mantissa` is true: for "5.5", `i` would
    // then stay behind the point and the final length check would fail.
    mantissa = skipDigits(true) || mantissa;
  }
  if (!mantissa) {
    return false;
  }
  bool exponent = false;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
      ++i;
    }
    // Underscores end the exponent, so "1e1_0" stops at the underscore and is text.
    exponent = skipDigits(false);
    if (!exponent) {
      return false;
    }
  }
  // Anything left over makes it text: "1.2.3" stops at the second point.
  return i == v.size() && (point || exponent);
}

}  // namespace

std::string_view PlainScalarTag(std::string_view value) {
  if (IsOneOf(value, {"", "~", "null", "Null", "NULL"})) {
    return kNullTag;
  }
  if (IsOneOf(value,
              {"y",    "Y",    "yes",   "Yes",   "YES",   "n",  "N",  "no", "No",  "NO",  "true",
               "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF"})) {
    return "!!bool";
  }
  // A sign may precede infinity but not NaN, hence the unstripped value in the second check.
  if (IsOneOf(WithoutSign(value), {".inf", ".Inf", ".INF"}) ||
      IsOneOf(value, {".nan", ".NaN", ".NAN"})) {
    return "!!float";
  }
  if (IsInt(value)) {
    return "!!int";
  }
  if (IsFloat(value)) {
    return "!!float";
  }
  return kStrTag;
}

std::string ShortTag(std::string_view tag) {
  constexpr std::string_view kCorePrefix = "tag:yaml.org,2002:";
  if (tag.starts_with(kCorePrefix)) {
    return "!!" + std::string(tag.substr(kCorePrefix.size()));
  }
  return std::string(tag);
}

}  // namespace vertretungsbot::config
