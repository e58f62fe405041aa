#pragma once

#include <optional>
#include <string>

namespace vertretungsbot::http {

// Scheme, host and port of a URL, which decide where credentials may go.
struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::string port;    // the scheme's default when the URL names none
  bool operator==(const Origin&) const = default;
};

// The origin of an absolute URL, or nullopt when the HTTP client cannot read it.
std::optional<Origin> OriginOf(const std::string& url);

}  // namespace vertretungsbot::http
