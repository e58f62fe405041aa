// Where a redirect leads: the Location value of any header line, resolved
// against request URLs of the client. A target is empty exactly for an empty
// value and holds no line break; one the URL parser could read is an
// absolute URL that resolves to itself again, or (a host that spells a number
// in escapes) to the same address in the parser's dotted form, which stays;
// an absolute http(s) Location
// leads to the same place from any request; a reference within the server
// keeps the request's origin; and the password of a target is hidden in
// failure texts without moving the origin.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ascii.hpp"
#include "fuzz_check.hpp"
#include "http/curl_url_parts.hpp"
#include "http/redirect_target.hpp"
#include "http/response_head.hpp"
#include "matrix/endpoint_url.hpp"

namespace http = vertretungsbot::http;
using vertretungsbot::StartsWithIgnoringAsciiCase;

namespace {

// Request URLs as the client sends them: escaped paths, room IDs of "." and
// "..", a query of the configured URL, ports, an IPv6 literal.
const std::string kRequestUrls[] = {
    "https://hs.example/_matrix/client/r0/login",
    "http://hs.example:8008/base/_matrix/client/r0/rooms/%21abc:localhost/send/x/t1?a=1&b=2",
    "https://HS.Example:8448/_matrix/client/r0/rooms/../send/m.room.message/t",
    "http://[::1]:8008/_matrix/client/r0/rooms/./send/m.room.message/t",
    "http://127.0.0.1:8008/_matrix/client/r0/logout",
};

// "scheme://" at the start, the scheme in lower case. The HTTP client also
// takes a scheme that starts with a digit, as RFC 3986 would not.
bool StartsWithScheme(std::string_view url) {
  const std::size_t end = url.find("://");
  if (end == std::string_view::npos || end == 0) {
    return false;
  }
  for (const char c : url.substr(0, end)) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
      return false;
    }
  }
  return true;
}

// The host as `url` writes it: after "scheme://" and any user information,
// up to the port or the path.
std::string_view WrittenHost(std::string_view url) {
  const std::size_t start = url.find("://") + 3;
  std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
  authority.remove_prefix(authority.rfind('@') + 1);  // npos + 1 is 0
  if (authority.starts_with('[')) {
    return authority.substr(0, authority.find(']') + 1);
  }
  return authority.substr(0, authority.find(':'));
}

// A host in one of the numeric forms of an IPv4 address: "3", "127.1",
// "0x7f.1", "0177.0.0.1".
bool IsNumericHost(std::string_view host) {
  return !host.empty() && host.find_first_not_of("0123456789abcdefABCDEFxX.") == std::string::npos;
}

// The libcurl parser looks for the numeric forms of an IPv4 address before
// it decodes the host's escapes: "%33" is written as "3", which only the
// next reading writes as "0.0.0.3". Both name the same address (the name
// lookup reads "3" as 0.0.0.3 too), and RFC 3986 itself knows "3" as a
// registered name. Any other change of a resolved target is a fault.
void CheckResolvesToItself(std::string_view value, const std::string& target) {
  const std::string again = http::ResolveLocation(kRequestUrls[0], target);
  if (again == target) {
    return;
  }
  const std::string_view host = WrittenHost(target);
  FUZZ_CHECK(value.find('%') != std::string_view::npos && IsNumericHost(host));
  std::string dotted = target;
  dotted.replace(static_cast<std::size_t>(host.data() - target.data()), host.size(),
                 WrittenHost(again));
  FUZZ_CHECK(dotted == again);
  FUZZ_CHECK(http::ResolveLocation(kRequestUrls[0], again) == again);
  FUZZ_CHECK(http::OriginOf(again) == http::OriginOf(target));
}

bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return true;
    }
  }
  return false;
}

// The target as failure texts show it. Where the HTTP client can read the
// target at all, hiding its password leaves the origin as it was.
void CheckShown(const std::string& target) {
  const std::string shown = http::HidePassword(target);
  FUZZ_CHECK(http::HidePassword(shown) == shown);
  if (const std::optional<http::Origin> origin = http::OriginOf(target)) {
    FUZZ_CHECK(http::OriginOf(shown) == origin);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The input as the rest of a Location header line.
  const std::string line = "Location:" + std::string(input);
  const std::string_view lineValue = http::LocationValue(line);
  // A C string ends at NUL, and so does the value the URL parser sees.
  const std::string_view value = lineValue.substr(0, lineValue.find('\0'));

  std::optional<std::string> fromFirst;
  for (const std::string& requestUrl : kRequestUrls) {
    const std::string target = http::ResolveLocation(requestUrl, lineValue);
    FUZZ_CHECK(target.empty() == value.empty());
    FUZZ_CHECK(target.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    CheckShown(target);
    if (target == value) {
      continue;  // unusable, or already in the form the parser writes
    }
    FUZZ_CHECK(StartsWithScheme(target));
    FUZZ_CHECK(!HasControlCharacter(target));
    CheckResolvesToItself(value, target);

    if (StartsWithIgnoringAsciiCase(value, "http://") ||
        StartsWithIgnoringAsciiCase(value, "https://")) {
      FUZZ_CHECK(!fromFirst || *fromFirst == target);
      fromFirst = target;
    }
    // A path, query or fragment of the same server: credentials may follow.
    const bool withinServer =
        (value[0] == '/' && value.substr(0, 2) != "//") || value[0] == '?' || value[0] == '#';
    if (withinServer) {
      FUZZ_CHECK(http::OriginOf(target) == http::OriginOf(requestUrl));
    }
  }

  // A redirect that carries credentials: the password never shows.
  std::string password;
  for (const char c : input) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      password.push_back(c);
    }
  }
  if (!password.empty()) {
    const std::string target =
        http::ResolveLocation(kRequestUrls[2], "//bot:" + password + "@other.example/p");
    FUZZ_CHECK(http::HidePassword(target) == "https://bot:***@other.example/p");
  }

  // The input as any text in Location, also with what a line cannot hold.
  const std::string raw = http::ResolveLocation(kRequestUrls[1], input);
  FUZZ_CHECK(raw.empty() == (input.substr(0, input.find('\0')).empty()));
  CheckShown(raw);
  return 0;
}
