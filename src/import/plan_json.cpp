/*
 * Turns plan entries into a plan file's text: each value is escaped for HTML first, then handed to
 * the JSON writer, and the finished objects are joined one per line.
 */
#include "import/plan_json.hpp"

#include "json/writer.hpp"

namespace vertretungsbot::import {

std::string EscapeHtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      // A single pass over the input, so the "&" of an inserted "&lt;" is not escaped again.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string EntryJson(const plan::Representation& entry) {
  json::ObjectWriter object;
  // The table pairs each key with a member pointer; its order is the order of the keys.
  for (const auto& field : plan::kRepresentationFields) {
    object.String(field.key, EscapeHtmlText(entry.*field.member));
  }
  return object.Finish();
}

std::string PlanFileText(const std::vector<plan::Representation>& entries) {
  if (entries.empty()) {
    return "[]\n";
  }
  std::string text = "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    text += EntryJson(entries[i]);
    text += i + 1 < entries.size() ? ",\n" : "\n";
  }
  text += "]\n";
  return text;
}

}  // namespace vertretungsbot::import
