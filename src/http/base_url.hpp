#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace vertretungsbot::http {

struct QueryParameter {
  std::string key;    // decoded
  std::string value;  // decoded; empty for a key without "="
};

// The configured homeserver URL, split into the parts that request URLs are
// built from. Every text but the query keeps the escapes of the configured
// text; the fragment is dropped, since it is never sent.
struct BaseUrl {
  std::string scheme;                   // lower case; "https" when none was given
  std::optional<std::string> userInfo;  // present when the authority held "@"
  std::string hostPort;                 // host with optional port; may be empty
  std::string path;                     // "" or beginning with "/"
  std::vector<QueryParameter> query;    // in configured order
};

// Parses `text` as a URI reference (RFC 3986). A reference without scheme
// gets "https"; one without authority takes the first step of its path as
// the host, so that a bare "HOST/base" means "https://HOST/base". Fails,
// before anything is sent, with 'parse "TEXT": REASON' when `text` is no
// valid reference, TEXT with any password as "***"; the empty text is valid.
Result<BaseUrl> ParseBaseUrl(std::string_view text);

// Whether the requests to `base` cross a network unencrypted: plain http to
// a host that is not this machine by its loopback name or address
// ("localhost", 127.0.0.0/8, [::1]), so that a password or token in them can
// be read on the way.
bool CrossesTheNetworkUnencrypted(const BaseUrl& base);

// The host of a BaseUrl's hostPort: without the port, an IPv6 address with
// its brackets.
std::string_view HostOf(std::string_view hostPort);

}  // namespace vertretungsbot::http
