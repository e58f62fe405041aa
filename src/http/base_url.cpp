/*
 * Turns the configured homeserver URL into its parts and tells whether requests to it would travel
 * unencrypted. uriparser first decides whether the text is valid; only then is it cut up by plain
 * searches for delimiters, which rely on that check. The query alone goes back to the library, to
 * be split and decoded. Each parse failure passes through ParseFailureText, which hides the
 * password, and offsets in the reason are shifted to match the text shown.
 */
#include "http/base_url.hpp"

#include <uriparser/Uri.h>

#include <cstdio>
#include <optional>

#include "common/ascii.hpp"
#include "http/shown_url.hpp"

namespace vertretungsbot::http {
namespace {

// The reason names a character by its offset in the text as the failure
// shows it, and never a character of the password.
std::string SyntaxErrorReason(std::string_view text, const char* errorPos,
                              const std::optional<TextSpan>& password) {
  if (errorPos == nullptr) {
    return "invalid URI reference";
  }
  const char* first = text.empty() ? "" : text.data();
  // The parser's position points into the buffer of `text`, so the distance is a byte offset.
  std::size_t offset = static_cast<std::size_t>(errorPos - first);
  if (offset >= text.size()) {
    return "unexpected end of text";
  }
  const auto byte = static_cast<unsigned char>(text[offset]);
  // Offsets before the password are the same in the real and the shown text and need no shift.
  if (password && offset >= password->offset) {
    const std::size_t end = password->offset + password->length;
    // The parser stumbles on the last "@" when the password holds one too.
    const bool atInPassword =
        text.substr(password->offset, password->length).find('@') != std::string_view::npos;
    if (offset < end || (offset == end && atInPassword)) {
      return "invalid character in the password";
    }
    offset = offset - password->length + kHiddenPassword.size();
  }
  char buffer[64];
  // Space, control characters and bytes beyond ASCII are given in hex, as they would be invisible
  // or broken in the message.
  if (byte >= 0x21U && byte < 0x7FU) {
    std::snprintf(buffer, sizeof buffer, "invalid character '%c' at offset %zu",
                  static_cast<char>(byte), offset);
  } else {
    std::snprintf(buffer, sizeof buffer, "invalid byte 0x%02X at offset %zu",
                  static_cast<unsigned>(byte), offset);
  }
  return buffer;
}

std::string ParseFailureText(std::string_view text, std::string_view reason) {
  return "parse \"" + HidePassword(text) + "\": " + std::string(reason);
}

// `scheme` is written only when the reference has one, so the caller's empty string stands for "no
// scheme".
Result<void> Validate(std::string_view text, std::string& scheme) {
  UriUriA uri;
  const char* errorPos = nullptr;
  const char* first = text.empty() ? "" : text.data();
  const int rc = uriParseSingleUriExA(&uri, first, first + text.size(), &errorPos);
  if (rc != URI_SUCCESS) {
    return Fail(ParseFailureText(text, rc == URI_ERROR_SYNTAX
                                           ? SyntaxErrorReason(text, errorPos, PasswordSpan(text))
                                           : "URI parser error " + std::to_string(rc)));
  }
  if (uri.scheme.first != nullptr) {
    scheme.assign(uri.scheme.first, uri.scheme.afterLast);
  }
  uriFreeUriMembersA(&uri);
  return {};
}

// Returns the parser's status; `parameters` is filled on success.
int DissectQuery(std::string_view query, std::vector<QueryParameter>& parameters) {
  UriQueryListA* list = nullptr;
  int count = 0;
  const char* first = query.empty() ? "" : query.data();
  // URI_TRUE makes "+" a space, and URI_BR_DONT_TOUCH leaves decoded line breaks as they are.
  const int rc = uriDissectQueryMallocExA(&list, &count, first, first + query.size(), URI_TRUE,
                                          URI_BR_DONT_TOUCH);
  if (rc != URI_SUCCESS) {
    return rc;
  }
  for (const UriQueryListA* item = list; item != nullptr; item = item->next) {
    std::string key = item->key != nullptr ? item->key : "";
    // A null value means there was no "=". So "a=1&&b" gives a with "1" and b with "", while "=x"
    // is kept with an empty key.
    if (key.empty() && item->value == nullptr) {
      continue;  // the empty piece between "&&"
    }
    parameters.push_back({std::move(key), item->value != nullptr ? item->value : ""});
  }
  uriFreeQueryListA(list);
  return URI_SUCCESS;
}

}  // namespace

Result<BaseUrl> ParseBaseUrl(std::string_view text) {
  std::string scheme;
  VB_TRY(Validate(text, scheme));

  // The text is a valid reference now, so the split of RFC 3986 appendix B
  // finds exactly the parser's parts.
  BaseUrl url;
  // `rest` is used up from the left: scheme, then authority, then path, query and fragment.
  std::string_view rest = text;
  if (!scheme.empty()) {
    // One more than the scheme, for its ":".
    rest.remove_prefix(scheme.size() + 1);
    url.scheme = AsciiLowered(scheme);
  } else {
    url.scheme = "https";
  }

  std::string_view authority;
  bool hasAuthority = false;
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = rest.find_first_of("/?#");
    authority = rest.substr(0, end);
    rest.remove_prefix(authority.size());
    hasAuthority = true;
  }
  // The fragment goes first, since a "?" inside it starts no query: "/a#b?c" has the path "/a" and
  // no query.
  std::string_view beforeFragment = rest.substr(0, rest.find('#'));
  const std::size_t queryStart = beforeFragment.find('?');
  std::string_view path = beforeFragment.substr(0, queryStart);
  if (!hasAuthority && !path.empty() && path.front() != '/') {
    // A bare "HOST/base": its URL text is "https://HOST/base", whose first
    // path step is the host.
    const std::size_t slash = path.find('/');
    authority = path.substr(0, slash);
    path.remove_prefix(authority.size());
  }

  // The last "@" divides, because a bare first path step may validly hold several: "a@b@host"
  // gives the user information "a@b" and the host "host". An "@" with nothing before it still sets
  // userInfo, to the empty text.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userInfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  url.hostPort = std::string(authority);
  url.path = std::string(path);

  if (queryStart != std::string_view::npos) {
    const int rc = DissectQuery(beforeFragment.substr(queryStart + 1), url.query);
    if (rc != URI_SUCCESS) {
      return Fail(ParseFailureText(text, "URI parser error " + std::to_string(rc)));
    }
  }
  return url;
}

namespace {

// Expects a lower-case host without port and judges the spelling alone, with no name lookup. The
// test for digits and dots keeps out names such as "127.0.0.1.example.org".
bool IsLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "[::1]") {
    return true;
  }
  return host.starts_with("127.") &&
         host.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace

bool CrossesTheNetworkUnencrypted(const BaseUrl& base) {
  // ParseBaseUrl has lowered the scheme, so an exact comparison is enough; the host keeps its case
  // and is lowered below.
  if (base.scheme != "http") {
    return false;
  }
  return !IsLoopbackHost(AsciiLowered(HostOf(base.hostPort)));
}

std::string_view HostOf(std::string_view hostPort) {
  // An IPv6 address holds colons itself, so the port can't be found by the first one: "[::1]:8008"
  // gives "[::1]". Without a "]" the npos + 1 wraps to 0 and the result is empty.
  if (hostPort.starts_with('[')) {
    return hostPort.substr(0, hostPort.find(']') + 1);
  }
  return hostPort.substr(0, hostPort.find(':'));
}

}  // namespace vertretungsbot::http
