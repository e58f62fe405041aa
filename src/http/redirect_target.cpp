#include "http/redirect_target.hpp"

#include <curl/curl.h>

#include <algorithm>

#include "http/curl_url_handle.hpp"

namespace vertretungsbot::http {
namespace {

// As the HTTP client reads the URL of a request: the session sends paths as
// they are.
constexpr unsigned int kRequestUrlFlags =
    CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS;
// As the HTTP client reads a Location against it: blanks only in a relative
// reference, which the parser escapes.
constexpr unsigned int kLocationFlags = CURLU_NON_SUPPORT_SCHEME;

// The parser decodes the escapes of a host, so "%7f" or "%0a" there would
// come out as a raw control character.
bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
}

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
  // Such a target cannot be requested and would break the line that shows it.
  if (HasControlCharacter(text)) {
    return target;
  }
  return text;
}

}  // namespace vertretungsbot::http
