#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/base_url.hpp"
#include "http/shown_url.hpp"

namespace vertretungsbot::matrix {

// How the user information of the base URL appears in a URL text.
enum class UserInfoForm {
  kAsConfigured,
  kPasswordHidden,  // "name:***", for texts that reach the log
  kOmitted,         // for the HTTP client, which gets the credentials apart
};

inline constexpr std::array<std::string_view, 3> kApiPathPrefix = {"_matrix", "client", "r0"};

// A path segment with every byte but A-Z a-z 0-9 - . _ ~ $ & + : = @ as %XX.
std::string EscapePathSegment(std::string_view segment);

// The absolute request URL: the base URL's path without one trailing "/",
// then "/" and each escaped segment of kApiPathPrefix and of `segments`, then the base URL's query
// parameters and the request's own `query` together, sorted by key, each key
// and value escaped as a query component ("?" only when there are any).
std::string EndpointUrl(const http::BaseUrl& base, std::span<const std::string> segments,
                        UserInfoForm userInfo = UserInfoForm::kAsConfigured,
                        std::span<const http::QueryParameter> query = {});

// The path of that URL with every escape undone, as failure texts show it.
std::string EndpointPath(const http::BaseUrl& base, std::span<const std::string> segments);

// The homeserver's address as the requests use it, for a reader: scheme,
// "://", the authority with any password as "***", and the base path; no
// query.
std::string ShownBaseUrl(const http::BaseUrl& base);

}  // namespace vertretungsbot::matrix
