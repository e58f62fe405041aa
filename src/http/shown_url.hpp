#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vertretungsbot::http {

// What failure texts show in place of a password.
inline constexpr std::string_view kHiddenPassword = "***";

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

}  // namespace vertretungsbot::http
