#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plan/representation.hpp"

namespace vertretungsbot::import {

// `text` with "&", "<" and ">" as the character references "&amp;", "&lt;"
// and "&gt;": the tool inserts plan values into its message as HTML.
std::string EscapeHtmlText(std::string_view text);

// One entry as the plan files hold it: a compact JSON object of all seven
// keys in the message's order, each value a text escaped as above.
std::string EntryJson(const plan::Representation& entry);

// A plan file: a JSON array of EntryJson objects, one per line, and a final
// line feed; "[]\n" for a day without entries. UTF-8 without a BOM.
std::string PlanFileText(const std::vector<plan::Representation>& entries);

}  // namespace vertretungsbot::import
