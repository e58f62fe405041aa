#include "matrix/endpoint_url.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <vector>

#include "common/percent_encoding.hpp"

namespace vertretungsbot::matrix {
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

std::string EscapedPath(const http::BaseUrl& base, std::span<const std::string> segments) {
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

std::string QueryText(const http::BaseUrl& base, std::span<const http::QueryParameter> own) {
  if (base.query.empty() && own.empty()) {
    return {};
  }
  std::vector<http::QueryParameter> sorted = base.query;
  sorted.insert(sorted.end(), own.begin(), own.end());
  std::stable_sort(
      sorted.begin(), sorted.end(),
      [](const http::QueryParameter& a, const http::QueryParameter& b) { return a.key < b.key; });
  std::string query;
  for (const http::QueryParameter& parameter : sorted) {
    query += query.empty() ? '?' : '&';
    query += EscapeQueryComponent(parameter.key);
    query += '=';
    query += EscapeQueryComponent(parameter.value);
  }
  return query;
}

std::string AuthorityText(const http::BaseUrl& base, UserInfoForm form) {
  if (!base.userInfo || form == UserInfoForm::kOmitted) {
    return base.hostPort;
  }
  std::string userInfo = *base.userInfo;
  if (form == UserInfoForm::kPasswordHidden) {
    if (const std::size_t colon = userInfo.find(':'); colon != std::string::npos) {
      userInfo.replace(colon + 1, std::string::npos, http::kHiddenPassword);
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

std::string EndpointUrl(const http::BaseUrl& base, std::span<const std::string> segments,
                        UserInfoForm userInfo, std::span<const http::QueryParameter> query) {
  return base.scheme + "://" + AuthorityText(base, userInfo) + EscapedPath(base, segments) +
         QueryText(base, query);
}

std::string ShownBaseUrl(const http::BaseUrl& base) {
  return base.scheme + "://" + AuthorityText(base, UserInfoForm::kPasswordHidden) + base.path;
}

std::string EndpointPath(const http::BaseUrl& base, std::span<const std::string> segments) {
  return PercentDecodeLenient(EscapedPath(base, segments));
}

}  // namespace vertretungsbot::matrix
