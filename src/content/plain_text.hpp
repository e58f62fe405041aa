#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::content {

// The plain-text rendering of an HTML text, parsed as a whole document.
// Never fails.
std::string HtmlToPlainText(std::string_view html);

}  // namespace vertretungsbot::content
