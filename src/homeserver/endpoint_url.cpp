/*
 * Builds request URLs from the base URL, the API prefix and the caller's segments, and keeps
 * passwords out of the texts made for readers. One route assembles a URL from its parsed parts,
 * where the form of the user information decides what becomes of the password. The other works on
 * raw text that may not even parse: it finds the span of the password and overwrites it.
 */
#include "homeserver/endpoint_url.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <vector>

#include "common/percent_encoding.hpp"

namespace vertretungsbot::homeserver {
namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// "/" and "%" are not in the set, so a segment can neither split in two nor pass as already
// escaped: "a%2Fb" becomes "a%252Fb".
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
  // The base path is taken over unescaped, and only the segments are escaped. "/hs/" with the
  // segment "login" gives "/hs/_matrix/client/r0/login".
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
  // URI_TRUE writes a space as "+". URI_FALSE leaves line breaks unnormalized, which keeps the
  // bound of three bytes per input byte valid. The result points at the terminator, so it marks
  // the end of the text.
  const char* end = uriEscapeExA(first, first + text.size(), buffer.data(), URI_TRUE, URI_FALSE);
  return std::string(static_cast<const char*>(buffer.data()), end);
}

std::string QueryText(const BaseUrl& base, std::span<const QueryParameter> own) {
  if (base.query.empty() && own.empty()) {
    return {};
  }
  std::vector<QueryParameter> sorted = base.query;
  sorted.insert(sorted.end(), own.begin(), own.end());
  // Stability matters for equal keys: values from the base URL stay ahead of the request's own,
  // each group in its given order.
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
    // User information without a colon holds no password and is shown unchanged.
    if (const std::size_t colon = userInfo.find(':'); colon != std::string::npos) {
      userInfo.replace(colon + 1, std::string::npos, kHiddenPassword);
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
      // Where char is signed, a byte such as 0xE4 would be negative and index outside the digits;
      // as unsigned it gives "%E4".
      const auto byte = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kUpperHexDigits[byte >> 4U]);
      out.push_back(kUpperHexDigits[byte & 0xFU]);
    }
  }
  return out;
}

std::string EndpointUrl(const BaseUrl& base, std::span<const std::string> segments,
                        UserInfoForm userInfo, std::span<const QueryParameter> query) {
  return base.scheme + "://" + AuthorityText(base, userInfo) + EscapedPath(base, segments) +
         QueryText(base, query);
}

std::optional<TextSpan> PasswordSpan(std::string_view url) {
  std::size_t authorityStart = 2;
  if (!url.starts_with("//")) {
    // A "/", "?" or "#" ahead of "://" means that the match lies in a path, query or fragment and
    // is no scheme.
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos ||
        url.substr(0, schemeEnd).find_first_of("/?#") != std::string_view::npos) {
      return std::nullopt;
    }
    authorityStart = schemeEnd + 3;
  }
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  // Without a delimiter authorityEnd is npos; the count is then still large enough for substr to
  // take the rest.
  const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    return TextSpan{authorityStart + colon + 1, at - colon - 1};
  }
  // No "@" in the authority: a password that holds "/", "?" or "#" cut it
  // short, which a port (digits only) or an IP literal cannot explain.
  const std::size_t colon = authority.find(':');
  const std::size_t at = url.rfind('@');
  if (colon == std::string_view::npos || authority.starts_with('[') ||
      authority.find_first_not_of("0123456789", colon + 1) == std::string_view::npos ||
      at == std::string_view::npos || at < authorityEnd) {
    return std::nullopt;
  }
  const std::size_t passwordStart = authorityStart + colon + 1;
  return TextSpan{passwordStart, at - passwordStart};
}

std::string HidePassword(std::string_view url) {
  std::string shown(url);
  if (const std::optional<TextSpan> password = PasswordSpan(url)) {
    shown.replace(password->offset, password->length, kHiddenPassword);
  }
  return shown;
}

std::string ShownBaseUrl(const BaseUrl& base) {
  return base.scheme + "://" + AuthorityText(base, UserInfoForm::kPasswordHidden) + base.path;
}

std::string EndpointPath(const BaseUrl& base, std::span<const std::string> segments) {
  return PercentDecodeLenient(EscapedPath(base, segments));
}

}  // namespace vertretungsbot::homeserver
