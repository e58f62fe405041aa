#pragma once

#include <curl/curl.h>

#include <memory>

namespace vertretungsbot::http {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// A URL object of libcurl's parser, cleaned up with its handle.
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

}  // namespace vertretungsbot::http
