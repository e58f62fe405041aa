#include "homeserver/endpoint_url.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <vector>

#include "common/percent_encoding.hpp"

namespace vertretungsbot::homeserver {
namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

bool StaysInSegment(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '$':
    case '&':
    case '+':
    case ':':
    case '=':
    case '@':
      return true;
    default:
      return false;
  }
}

std::string EscapedPath(const BaseUrl& base, std::span<const std::string> segments) {
  std::string path = base.path;
  if (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  for (const std::string_view segment : kApiPathPrefix) {
    path += '/';
    path += EscapePathSegment(segment);
  }
  for (const std::string& segment : segments) {
    path += '/';
    path += EscapePathSegment(segment);
  }
  return path;
}

std::string EscapeQueryComponent(std::string_view text) {
  // uriparser writes at most three bytes per input byte and a terminator.
  std::vector<char> buffer(text.size() * 3 + 1);
  const char* first = text.empty() ? "" : text.data();
  const char* end = uriEscapeExA(first, first + text.size(), buffer.data(), URI_TRUE, URI_FALSE);
  return std::string(static_cast<const char*>(buffer.data()), end);
}

std::string QueryText(const BaseUrl& base) {
  if (base.query.empty()) {
    return {};
  }
  std::vector<QueryParameter> sorted = base.query;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QueryParameter& a, const QueryParameter& b) { return a.key < b.key; });
  std::string query;
  for (const QueryParameter& parameter : sorted) {
    query += query.empty() ? '?' : '&';
    query += EscapeQueryComponent(parameter.key);
    query += '=';
    query += EscapeQueryComponent(parameter.value);
  }
  return query;
}

std::string AuthorityText(const BaseUrl& base, UserInfoForm form) {
  if (!base.userInfo || form == UserInfoForm::kOmitted) {
    return base.hostPort;
  }
  std::string userInfo = *base.userInfo;
  if (form == UserInfoForm::kPasswordHidden) {
    if (const std::size_t colon = userInfo.find(':'); colon != std::string::npos) {
      userInfo.replace(colon + 1, std::string::npos, "***");
    }
  }
  return userInfo + "@" + base.hostPort;
}

}  // namespace

std::string EscapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (const char c : segment) {
    if (StaysInSegment(c)) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kUpperHexDigits[byte >> 4U]);
      out.push_back(kUpperHexDigits[byte & 0xFU]);
    }
  }
  return out;
}

std::string EndpointUrl(const BaseUrl& base, std::span<const std::string> segments,
                        UserInfoForm userInfo) {
  return base.scheme + "://" + AuthorityText(base, userInfo) + EscapedPath(base, segments) +
         QueryText(base);
}

std::string HidePassword(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    return std::string(url);
  }
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  const std::size_t at = authority.rfind('@');
  const std::size_t colon = authority.substr(0, at).find(':');
  if (at == std::string_view::npos || colon == std::string_view::npos) {
    return std::string(url);
  }
  std::string hidden(url);
  hidden.replace(authorityStart + colon + 1, at - colon - 1, "***");
  return hidden;
}

std::string ShownBaseUrl(const BaseUrl& base) {
  return base.scheme + "://" + AuthorityText(base, UserInfoForm::kPasswordHidden) + base.path;
}

std::string EndpointPath(const BaseUrl& base, std::span<const std::string> segments) {
  return PercentDecodeLenient(EscapedPath(base, segments));
}

}  // namespace vertretungsbot::homeserver
