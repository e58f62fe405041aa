#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "http/fetch.hpp"
#include "import/export_files.hpp"
#include "import/formats/formats.hpp"
#include "import/url_fetcher.hpp"

namespace vertretungsbot::import {

// At most this many monitor pages are followed along a refresh chain.
inline constexpr int kMaxRefreshPages = 100;

// Gets and posts to URLs with one DocumentFetcher of these limits and the
// process environment's proxies and certificates, made on first use, so that
// an import of local files never sets up the HTTP client.
Fetcher FetchingUrls(const http::Timeouts& timeouts);

// The bytes of a source that is a file or a URL, or the reason it cannot be
// read: "open PATH: REASON", "read PATH: REASON", "URL: REASON" (the URL's
// password hidden); a source of another scheme (ftp://, file://) is never
// opened: "SOURCE: not an http:// or https:// URL, ...", its password hidden.
Result<std::string> ReadSourceBytes(const std::string& source, const UrlGetter& getUrl);

// Reads one source: a file, a directory (its files of the format, in order)
// or a URL; for a format that follows a chain of pages (untis-html) a URL is
// the first page, and the pages its chain (the monitor page's refresh) leads
// to follow it until the chain comes back to one already read, at most
// kMaxRefreshPages. A format read from a link (webuntis-monitor) reads every
// source itself, failing as its reader does. Fails with the text of the first file
// that cannot be read or parsed, its name in front: "NAME: line 12: ...";
// with "PAGE: the refresh target \"T\" is no http or https URL", "PAGE: the
// refresh target \"T\" is on another server than the first page", or "URL: the
// refresh chain does not return to the first page within 100 pages". An
// empty source fails with "import: an empty source ...".
Result<std::vector<ReadDocument>> ReadSource(const std::string& source, config::ImportFormat format,
                                             const ReadOptions& options, const Fetcher& fetcher);

}  // namespace vertretungsbot::import
