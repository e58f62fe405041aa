#include "http/shown_url.hpp"

namespace vertretungsbot::http {

std::optional<TextSpan> PasswordSpan(std::string_view url) {
  std::size_t authorityStart = 2;
  if (!url.starts_with("//")) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos ||
        url.substr(0, schemeEnd).find_first_of("/?#") != std::string_view::npos) {
      return std::nullopt;
    }
    authorityStart = schemeEnd + 3;
  }
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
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

}  // namespace vertretungsbot::http
