/*
 * Words the decoder's failures and gathers value errors in one string. Each gathered line begins
 * with a newline and two spaces, so UnmarshalErrors::Text only puts its heading in front, and an
 * empty string means no errors. Target and Invalid take key and allowed values from the row, so
 * the wording follows the key tables.
 */
#include "config/decode_errors.hpp"

#include <string>
#include <string_view>

namespace vertretungsbot::config::decoding {
namespace {

// Longer scalar values are cut in error lines.
constexpr std::size_t kShownValueMax = 10;
// Seven bytes and "..." make ten, the longest uncut length: "windows-1252" (12 bytes) shows as
// "windows...".
constexpr std::size_t kShownValueCut = 7;

}  // namespace

std::string LinePrefix(std::size_t line) { return "yaml: line " + std::to_string(line) + ": "; }

std::string ShownValue(std::string_view value) {
  if (value.size() > kShownValueMax) {
    return std::string(value.substr(0, kShownValueCut)) + "...";
  }
  return std::string(value);
}

std::string Target(const KeyRow& row) {
  switch (row.kind) {
    case ValueKind::kText:
      return "string";
    case ValueKind::kSection:
      return std::string(row.section->target);
    default:
      return std::string(row.key) + " (" + std::string(row.allowed) + ")";
  }
}

void UnmarshalErrors::Mismatch(std::size_t line, std::string_view tag, const std::string* value,
                               std::string_view target) {
  lines_ += "\n  line ";
  lines_ += std::to_string(line);
  lines_ += ": cannot unmarshal ";
  lines_ += tag;
  if (value != nullptr) {
    lines_ += " `";
    lines_ += ShownValue(*value);
    lines_ += "`";
  }
  lines_ += " into ";
  lines_ += target;
}

void UnmarshalErrors::Mismatch(NodeKind kind, std::size_t line, std::string_view target) {
  Mismatch(line, kind == NodeKind::kSequence ? "!!seq" : "!!map", nullptr, target);
}

void UnmarshalErrors::Invalid(std::size_t line, std::string_view shown, const KeyRow& row) {
  lines_ += "\n  line ";
  lines_ += std::to_string(line);
  lines_ += ": invalid value \"";
  lines_ += shown;
  lines_ += "\" for ";
  lines_ += row.key;
  lines_ += " (";
  lines_ += row.allowed;
  lines_ += ")";
}

// Lines added since `mark` move behind the new one, so a problem found at an item's end can
// precede the errors inside it. Marks taken after `mark` no longer fit afterwards.
void UnmarshalErrors::ProblemAt(std::size_t mark, std::size_t line, std::string_view problem) {
  std::string text = "\n  line ";
  text += std::to_string(line);
  text += ": ";
  text += problem;
  lines_.insert(mark, text);
}

}  // namespace vertretungsbot::config::decoding
