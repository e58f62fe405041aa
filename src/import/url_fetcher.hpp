#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "http/fetch.hpp"

namespace vertretungsbot::import {

// Gets the bytes of a URL, failing as http::DocumentFetcher::Get does.
using UrlGetter = std::function<Result<std::string>(std::string_view url)>;

// POSTs a JSON body to a URL, failing as http::DocumentFetcher::Post does.
using UrlPoster =
    std::function<Result<http::PostAnswer>(std::string_view url, std::string_view jsonBody)>;

// How an import reaches web servers: the files of an export by GET, the
// feeds that are asked by POST (webuntis-monitor).
struct Fetcher {
  UrlGetter get;
  UrlPoster post;
};

}  // namespace vertretungsbot::import
