#pragma once

#include <string_view>

#include "message/lines.hpp"

namespace vertretungsbot::message {

// Matrix links in the plain text point here, whatever form the HTML used.
inline constexpr std::string_view kPermalinkBase = "https://matrix.to/";

// The plain text of a link with the text `text` and the href `href`: a
// Matrix link (a matrix: URI or a permalink URL) in its short form, else the
// text with the target behind it in parentheses unless both are the same.
Lines LinkText(Lines text, std::string_view href);

}  // namespace vertretungsbot::message
