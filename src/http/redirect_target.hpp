#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::http {

// The URL that a redirect from `requestUrl` with the Location value
// `location` leads to, exactly as the HTTP client itself would name it:
// resolved by RFC 3986 with dot segments removed, the scheme (of any name)
// in lower case; "" for an empty `location`. A value that is no usable URL
// reference comes back as it is, up to any NUL, so that the next request
// fails on it by name.
std::string ResolveLocation(const std::string& requestUrl, std::string_view location);

}  // namespace vertretungsbot::http
