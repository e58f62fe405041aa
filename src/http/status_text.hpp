#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::http {

// The registered reason phrase of an HTTP status code, or "" for a code
// without one.
std::string_view StandardReasonPhrase(long statusCode);

// "502 Bad Gateway": the code and the phrase the server sent, or the
// registered phrase where it sent none (as HTTP/2 never does); the bare code
// when there is neither.
std::string StatusText(long statusCode, std::string_view sentPhrase);

}  // namespace vertretungsbot::http
