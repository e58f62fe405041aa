#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::message {

// The plain-text rendering of an HTML text, parsed as a whole document.
// Never fails.
std::string HtmlToPlainText(std::string_view html);

// Whether the plain-text rendering shows `value`, standing between an entry
// field's bold markers, exactly as the HTML holds it: valid UTF-8 without
// markup, character references or control characters, with nothing to trim
// at either end. A "no" says only that the rendering may differ.
bool RendersUnchanged(std::string_view value);

}  // namespace vertretungsbot::message
