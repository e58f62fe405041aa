#include "http/curl_url_parts.hpp"

#include <curl/curl.h>

#include "common/ascii.hpp"
#include "http/curl_url_handle.hpp"

namespace vertretungsbot::http {
namespace {

UrlHandle ParsedUrl(const std::string& text) {
  UrlHandle url(curl_url());
  if (url == nullptr || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  return url;
}

std::optional<std::string> Part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, flags) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string text = value;
  curl_free(value);
  return text;
}

}  // namespace

std::optional<Origin> OriginOf(const std::string& url) {
  const UrlHandle parsed = ParsedUrl(url);
  if (parsed == nullptr) {
    return std::nullopt;
  }
  auto scheme = Part(parsed.get(), CURLUPART_SCHEME);
  auto host = Part(parsed.get(), CURLUPART_HOST);
  auto port = Part(parsed.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) {
    return std::nullopt;
  }
  return Origin{AsciiLowered(*scheme), AsciiLowered(*host), *port};
}

}  // namespace vertretungsbot::http
