#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vertretungsbot::http {

// At most this many requests in one chain of redirects; a redirect answer to
// the last of them fails the exchange.
inline constexpr int kMaxRequestsPerChain = 10;

struct RedirectStep {
  std::string method;  // of the next request
  bool keepsBody;
};

// How the request that got `statusCode` continues, or nullopt when the status
// is no redirect to follow. 301, 302 and 303 go on as GET without body, the
// common practice; 307 and 308 repeat the method and the body.
std::optional<RedirectStep> FollowRedirect(long statusCode, std::string_view method);

}  // namespace vertretungsbot::http
