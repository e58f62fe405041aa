#include "http/redirect.hpp"

namespace vertretungsbot::http {

std::optional<RedirectStep> FollowRedirect(long statusCode, std::string_view method) {
  switch (statusCode) {
    case 301:
    case 302:
    case 303:
      return RedirectStep{"GET", false};
    case 307:
    case 308:
      return RedirectStep{std::string(method), true};
    default:
      return std::nullopt;
  }
}

}  // namespace vertretungsbot::http
