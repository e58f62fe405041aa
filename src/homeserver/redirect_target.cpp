#include "homeserver/redirect_target.hpp"

#include <curl/curl.h>

#include "homeserver/curl_url_handle.hpp"

namespace vertretungsbot::homeserver {
namespace {

// As the HTTP client reads the URL of a request: the session sends paths as
// they are.
constexpr unsigned int kRequestUrlFlags =
    CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
// As the HTTP client reads a Location against it: blanks only in a relative
// reference, which the parser escapes.
constexpr unsigned int kLocationFlags = CURLU_NON_SUPPORT_SCHEME;

}  // namespace

std::string ResolveLocation(const std::string& requestUrl, std::string_view location) {
  std::string target(location.substr(0, location.find('\0')));
  if (target.empty()) {
    return target;
  }
  const UrlHandle url(curl_url());
  if (url == nullptr) {
    return target;
  }
  // Without a readable request URL only an absolute target resolves.
  curl_url_set(url.get(), CURLUPART_URL, requestUrl.c_str(), kRequestUrlFlags);
  if (curl_url_set(url.get(), CURLUPART_URL, target.c_str(), kLocationFlags) != CURLUE_OK) {
    return target;
  }
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
    return target;
  }
  std::string text = resolved;
  curl_free(resolved);
  return text;
}

}  // namespace vertretungsbot::homeserver
