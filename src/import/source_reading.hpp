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

// What one source gives: its documents, and the files of its directory that
// are not part of the export read (the pages of an earlier export, which an
// export leaves behind).
struct SourceRead {
  std::vector<ReadDocument> documents;
  std::vector<std::string> leftOut;
};

// Reads one source: a file, a directory or a URL. A file is read alone. A
// directory gives its files of the format, in order; for a format that
// follows a chain of pages (untis-html) a directory and a URL give the pages
// of the chain from the first page (a directory's subst_001.htm) back to it,
// at most kMaxRefreshPages, and a first page that is a frameset the chains
// of its frames; a directory's other files of the format are left out. A
// format read from a link (webuntis-monitor) reads every source itself,
// failing as its reader does. Fails with the text of the first file that
// cannot be read or parsed, its name in front: "NAME: line 12: ...", with a
// hint where the file reads as another format, reads with encoding auto or
// is a URL whose password holds an unescaped ":", "@", "/" or "#"; with
// "PAGE: the refresh target \"T\" is no http or https URL", "... is on
// another server than the first page", "... is no page of the export's
// directory", "NEXT: missing, though the refresh of PAGE names it: the export
// is incomplete" (or "a frame of PAGE"), "DIR: no subst_001.htm in the directory, where the
// export's chain of pages begins", "URL: the refresh chain does not return to the first page within
// 100 pages", or "FILE: a frameset of ...: name its directory or URL as the source". An empty
// source fails with "import: an empty source ...".
Result<SourceRead> ReadSource(const std::string& source, config::ImportFormat format,
                              const ReadOptions& options, const Fetcher& fetcher);

}  // namespace vertretungsbot::import
