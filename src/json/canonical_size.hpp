#pragma once

#include <cstddef>
#include <string_view>

namespace vertretungsbot::json {

// The bytes of `text` as a string of canonical JSON, quotation marks
// included: the form in which a homeserver stores and measures an event.
// Only the quotation mark and the backslash are escaped with a backslash,
// \b \f \n \r \t take their short forms and the other control characters
// \u00xx; everything else stands as UTF-8, U+2028, U+2029 and DEL among it.
// Each byte that is not valid UTF-8 counts as U+FFFD, which our own JSON text
// sends in its place.
std::size_t CanonicalStringSize(std::string_view text);

}  // namespace vertretungsbot::json
