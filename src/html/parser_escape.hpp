#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::html {

// The HTML parser turns control characters (all but tab, line feed, form
// feed, carriage return and NUL) and noncharacters into U+FFFD, where the
// HTML5 algorithm keeps them. Escaped as pairs of private-use characters,
// which every tokenizer state passes on like any other character, they come
// through the parse intact and are restored in the text it gives back.

// `html` with each such character, and the escape character itself, escaped.
// Sets `escapedAny` when anything was escaped, and leaves it alone otherwise:
// while it is false the parsed text needs no unescaping.
std::string EscapeForParser(std::string_view html, bool& escapedAny);

// Text that the parser gave back, with the escapes of EscapeForParser undone.
std::string UnescapeParsed(std::string_view text);

}  // namespace vertretungsbot::html
