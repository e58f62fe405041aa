/*
 * Turns a link's text and href into plain text, with Matrix links brought to a short form.
 * LinkText hands the href to ParseMatrixLink, which splits it with ParseUri and passes the parts
 * to FromMatrixUri for the matrix scheme and to FromPermalink otherwise. Both give an identifier
 * that begins with its sigil and perhaps an event, and LinkText picks the output by these two. An
 * href that yields no Matrix link is treated as an ordinary link.
 */
#include "message/matrix_link.hpp"

#include <uriparser/Uri.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii.hpp"
#include "common/percent_encoding.hpp"
#include "common/utf8.hpp"

namespace vertretungsbot::message {
namespace {

struct MatrixLink {
  std::string identifier;  // begins with its sigil
  std::string event;       // "$..." or empty
};

std::string_view Range(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) {
    return {};
  }
  return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

// The parts of an RFC 3986 URI reference that the link rule needs. The
// fragment is all behind the first "#", taken as it stands: permalinks carry a
// room alias's "#" inside it.
struct UriParts {
  std::string scheme;
  std::optional<std::string> host;  // absent without an authority
  // This view and the fragment point into the href given to ParseUri, which has to outlive them;
  // scheme and host are copies.
  std::string_view withoutFragment;
  std::optional<std::string_view> fragment;
};

std::optional<UriParts> ParseUri(std::string_view href) {
  UriParts parts;
  const std::size_t hash = href.find('#');
  parts.withoutFragment = href.substr(0, hash);
  if (hash != std::string_view::npos) {
    parts.fragment = href.substr(hash + 1);
  }
  static constexpr char kEmpty[] = "";
  // The data() of an empty view may be null, and the parser needs a real address even for no text.
  const char* first = parts.withoutFragment.empty() ? kEmpty : parts.withoutFragment.data();
  UriUriA uri;
  if (uriParseSingleUriExA(&uri, first, first + parts.withoutFragment.size(), nullptr) !=
      URI_SUCCESS) {
    return std::nullopt;
  }
  // The ranges are copied out before the parser's structure is freed below.
  parts.scheme = std::string(Range(uri.scheme));
  if (uri.hostText.first != nullptr) {
    parts.host = std::string(Range(uri.hostText));
  }
  uriFreeUriMembersA(&uri);
  return parts;
}

// Null when a "%" is not followed by two hexadecimal digits. Decoded bytes
// that form no UTF-8 become U+FFFD: the plain text stays UTF-8.
std::optional<std::string> PercentDecodeToUtf8(std::string_view text) {
  std::optional<std::string> decoded = PercentDecodeStrict(text);
  if (!decoded) {
    return std::nullopt;
  }
  return utf8::Sanitize(*decoded);
}

// Gives one part more than there are separators, so "" yields one empty part and "/a" yields ""
// and "a". The parts are views into text.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t pos = text.find(separator); pos != std::string_view::npos;
       pos = text.find(separator, start)) {
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::string_view CutAt(std::string_view text, std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

bool HasSigil(std::string_view id) {
  return !id.empty() && (id[0] == '@' || id[0] == '!' || id[0] == '#' || id[0] == '$');
}

// Parsed once, at the first call, from the base that Permalink writes, so the host recognised and
// the host written stay the same.
const std::string& PermalinkHost() {
  static const std::string host = ParseUri(kPermalinkBase)->host.value_or("");
  return host;
}

// matrix:u/..., matrix:r/..., matrix:roomid/..., optionally followed by
// /e/<event> for rooms.
std::optional<MatrixLink> FromMatrixUri(const UriParts& uri) {
  // Skips the scheme and its colon, then drops the query. From "matrix:r/a:b/e/x?via=c" this
  // leaves "r/a:b/e/x", four segments that become the identifier "#a:b" and the event "$x".
  const std::string_view remainder = CutAt(uri.withoutFragment.substr(uri.scheme.size() + 1), "?");
  const std::vector<std::string_view> segments = Split(remainder, '/');
  if ((segments.size() != 2 && segments.size() != 4) || segments[1].empty()) {
    return std::nullopt;
  }
  char sigil = 0;
  if (segments[0] == "u" || segments[0] == "user") {
    sigil = '@';
  } else if (segments[0] == "r" || segments[0] == "room") {
    sigil = '#';
  } else if (segments[0] == "roomid") {
    sigil = '!';
  } else {
    return std::nullopt;
  }
  MatrixLink link{sigil + std::string(segments[1]), {}};
  // For a user the third and fourth segments are ignored instead of checked.
  if (segments.size() == 4 && sigil != '@') {
    if ((segments[2] != "e" && segments[2] != "event") || segments[3].empty()) {
      return std::nullopt;
    }
    link.event = "$" + std::string(segments[3]);
  }
  return link;
}

// https://matrix.to/#/<id>[/<event>][?...], on any host that ends in the
// permalink service's host.
std::optional<MatrixLink> FromPermalink(const UriParts& uri) {
  if (!uri.host || !uri.fragment || !EndsWithIgnoringAsciiCase(*uri.host, PermalinkHost())) {
    return std::nullopt;
  }
  // Decoding comes before the cut and the split, so "/%23a:b/$x?via=c" becomes "/#a:b/$x?via=c"
  // and splits into "", "#a:b" and "$x". The parts point into this local string and are copied
  // into the link.
  const std::optional<std::string> fragment = PercentDecodeToUtf8(*uri.fragment);
  if (!fragment) {
    return std::nullopt;
  }
  const std::vector<std::string_view> parts = Split(CutAt(*fragment, "?"), '/');
  if ((parts.size() != 2 && parts.size() != 3) || !HasSigil(parts[1])) {
    return std::nullopt;
  }
  MatrixLink link{std::string(parts[1]), {}};
  // An empty third part comes from a slash at the end and counts as no event.
  if (parts.size() == 3 && !parts[2].empty()) {
    if (!HasSigil(parts[2])) {
      return std::nullopt;
    }
    link.event = std::string(parts[2]);
  }
  return link;
}

std::optional<MatrixLink> ParseMatrixLink(std::string_view href) {
  const std::optional<UriParts> uri = ParseUri(href);
  if (!uri) {
    return std::nullopt;
  }
  if (EqualsIgnoringAsciiCase(uri->scheme, "matrix")) {
    return FromMatrixUri(*uri);
  }
  return FromPermalink(*uri);
}

std::string Permalink(std::string_view target) {
  std::string link(kPermalinkBase);
  link += "#/";
  link += target;
  return link;
}

}  // namespace

Lines LinkText(Lines text, std::string_view href) {
  if (href.empty()) {
    return text;
  }
  const std::optional<MatrixLink> link = ParseMatrixLink(href);
  if (!link) {
    if (!text.Equals(href)) {
      text.Append(" (" + std::string(href) + ")");
    }
    return text;
  }
  // Both parsers put a sigil first, so the identifier has a first character to read.
  const char sigil = link->identifier[0];
  if (sigil == '@') {
    return text;
  }
  // Tested before the room cases, which would drop the event.
  if (!link->event.empty()) {
    return Lines(Permalink(link->identifier + "/" + link->event));
  }
  // A room ID that is its own link text is replaced, as the last case would show the ID twice.
  if (sigil == '!' && text.Equals(link->identifier)) {
    return Lines(Permalink(link->identifier));
  }
  if (sigil == '#') {
    return Lines(link->identifier);
  }
  // Reached, for example, by a room ID behind other text: "Lobby" linked to "!a:b" keeps the word
  // and gets the permalink in parentheses.
  text.Append(" (" + Permalink(link->identifier) + ")");
  return text;
}

}  // namespace vertretungsbot::message
