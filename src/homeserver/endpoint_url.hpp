#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "homeserver/base_url.hpp"

namespace vertretungsbot::homeserver {

// How the user information of the base URL appears in a URL text.
enum class UserInfoForm {
  kAsConfigured,
  kPasswordHidden,  // "name:***", for texts that reach the log
  kOmitted,         // for the HTTP client, which gets the credentials apart
};

// What failure texts show in place of a password.
inline constexpr std::string_view kHiddenPassword = "***";

inline constexpr std::array<std::string_view, 3> kApiPathPrefix = {"_matrix", "client", "r0"};

// A path segment with every byte but A-Z a-z 0-9 - . _ ~ $ & + : = @ as %XX.
std::string EscapePathSegment(std::string_view segment);

// The absolute request URL: the base URL's path without one trailing "/",
// then "/" and each escaped segment of kApiPathPrefix and of `segments`, then the base URL's query
// parameters and the request's own `query` together, sorted by key, each key
// and value escaped as a query component ("?" only when there are any).
std::string EndpointUrl(const BaseUrl& base, std::span<const std::string> segments,
                        UserInfoForm userInfo = UserInfoForm::kAsConfigured,
                        std::span<const QueryParameter> query = {});

// The path of that URL with every escape undone, as failure texts show it.
std::string EndpointPath(const BaseUrl& base, std::span<const std::string> segments);

// Where the password of the user information of an absolute ("scheme://")
// or scheme-relative ("//") URL lies; nullopt when it holds none. The text
// need not be a valid URL: a password with an unescaped "/", "?" or "#",
// which ends the authority early, runs to the last "@".
struct TextSpan {
  std::size_t offset;
  std::size_t length;
};
std::optional<TextSpan> PasswordSpan(std::string_view url);

// The URL with the password of its user information (see PasswordSpan)
// shown as "***".
std::string HidePassword(std::string_view url);

// The homeserver's address as the requests use it, for a reader: scheme,
// "://", the authority with any password as "***", and the base path; no
// query.
std::string ShownBaseUrl(const BaseUrl& base);

}  // namespace vertretungsbot::homeserver
