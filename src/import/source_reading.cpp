#include "import/source_reading.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "common/file.hpp"
#include "http/curl_url_parts.hpp"
#include "http/http_environment.hpp"
#include "http/redirect_target.hpp"
#include "http/shown_url.hpp"

namespace vertretungsbot::import {
namespace {

// A local export is read whole into memory; a file larger than this is taken
// for something else (a disk image, a device) rather than a plan export. The
// same size as the transport's cap of an answer, but a limit of its own.
constexpr std::size_t kMaxExportFileBytes = std::size_t{64} << 20;

// "ftp://..." or "htps://...": meant as a web address, so never opened as a
// path, whose error would name it with its password.
bool HasOtherUrlScheme(std::string_view source) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto schemeCharacter = [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  };
  const std::string_view scheme = source.substr(0, source.find("://"));
  return scheme.size() < source.size() && !scheme.empty() && letter(scheme.front()) &&
         std::all_of(scheme.begin(), scheme.end(), schemeCharacter) && !IsUrlSource(source);
}

Result<ReadDocument> ParseDocument(std::string name, std::string_view bytes,
                                   const ExportFormat& format, const ReadOptions& options) {
  Result<ReadDocument> parsed = format.read(bytes, options);
  if (!parsed) {
    return Fail(name + ": " + parsed.error().Text());
  }
  parsed->name = std::move(name);
  return parsed;
}

// The pages of a chain on a web server, first page first.
Result<std::vector<ReadDocument>> ReadRefreshChain(const std::string& firstUrl,
                                                   const ExportFormat& format,
                                                   const ReadOptions& options,
                                                   const UrlGetter& getUrl) {
  std::vector<ReadDocument> pages;
  // Compared as the HTTP client names them, so that "./subst_001.htm" is the
  // first page again.
  std::vector<std::string> visited = {http::ResolveLocation(firstUrl, firstUrl)};
  std::string url = visited.front();
  const std::optional<http::Origin> origin = http::OriginOf(url);
  for (;;) {
    std::string bytes;
    VB_TRY_ASSIGN(bytes, ReadSourceBytes(url, getUrl));
    ReadDocument page;
    VB_TRY_ASSIGN(page, ParseDocument(http::HidePassword(url), bytes, format, options));
    const std::string refresh(format.nextPage(page.facts));
    pages.push_back(std::move(page));
    if (refresh.empty()) {
      return pages;
    }
    // Relative to the page, with the page's user information, as a browser
    // follows it.
    std::string next = http::ResolveLocation(url, refresh);
    if (std::find(visited.begin(), visited.end(), next) != visited.end()) {
      return pages;
    }
    // A page on a web server must never make the importer read a local file.
    if (!IsUrlSource(next)) {
      return Fail(pages.back().name + ": the refresh target \"" + http::HidePassword(next) +
                  "\" is no http or https URL");
    }
    // Nor send it to another server, such as one inside the school's network.
    if (http::OriginOf(next) != origin) {
      return Fail(pages.back().name + ": the refresh target \"" + http::HidePassword(next) +
                  "\" is on another server than the first page");
    }
    if (pages.size() == kMaxRefreshPages) {
      return Fail(http::HidePassword(firstUrl) + ": the refresh chain does not return to " +
                  "the first page within " + std::to_string(kMaxRefreshPages) + " pages");
    }
    visited.push_back(next);
    url = std::move(next);
  }
}

}  // namespace

Fetcher FetchingUrls(const http::Timeouts& timeouts) {
  auto made = std::make_shared<std::unique_ptr<http::DocumentFetcher>>();
  const auto fetcher = [made, timeouts]() -> Result<http::DocumentFetcher*> {
    if (!*made) {
      VB_TRY_ASSIGN(*made, http::DocumentFetcher::Create(timeouts, http::ReadHttpEnvironment()));
    }
    return made->get();
  };
  return {.get = [fetcher](std::string_view url) -> Result<std::string> {
            http::DocumentFetcher* documents = nullptr;
            VB_TRY_ASSIGN(documents, fetcher());
            return documents->Get(url);
          },
          .post = [fetcher](std::string_view url,
                            std::string_view jsonBody) -> Result<http::PostAnswer> {
            http::DocumentFetcher* documents = nullptr;
            VB_TRY_ASSIGN(documents, fetcher());
            return documents->Post(url, jsonBody);
          }};
}

Result<std::string> ReadSourceBytes(const std::string& source, const UrlGetter& getUrl) {
  if (IsUrlSource(source)) {
    Result<std::string> bytes = getUrl(source);
    if (!bytes) {
      return Fail(http::HidePassword(source) + ": " + bytes.error().Text());
    }
    return bytes;
  }
  if (HasOtherUrlScheme(source)) {
    return Fail(http::HidePassword(source) +
                ": not an http:// or https:// URL, the only ones fetched (a local file is named "
                "by its path)");
  }
  return ReadWholeFile(source, kMaxExportFileBytes,
                       std::to_string(kMaxExportFileBytes >> 20) + " MiB: not a plan export");
}

Result<std::vector<ReadDocument>> ReadSource(const std::string& source,
                                             config::ImportFormat formatName,
                                             const ReadOptions& options, const Fetcher& fetcher) {
  const ExportFormat& format = ExportFormatOf(formatName);
  const UrlGetter& getUrl = fetcher.get;
  if (source.empty()) {
    // Opened, it would be "open : no such file or directory".
    return Fail(
        "import: an empty source (\"\" or ~ in sources): name a file, a directory or a URL");
  }
  if (format.readUrl != nullptr) {
    return format.readUrl(source, options, fetcher);
  }
  if (IsUrlSource(source) && format.nextPage != nullptr) {
    return ReadRefreshChain(source, format, options, getUrl);
  }
  std::vector<std::string> files = {source};
  struct stat status {};
  if (!IsUrlSource(source) && stat(source.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    Result<std::vector<std::string>> listed = ListExportFiles(source, format.files);
    if (!listed) {
      return Fail(source + ": " + listed.error().Text());
    }
    files = std::move(*listed);
  }
  std::vector<ReadDocument> documents;
  for (const std::string& file : files) {
    std::string bytes;
    VB_TRY_ASSIGN(bytes, ReadSourceBytes(file, getUrl));
    ReadDocument document;
    VB_TRY_ASSIGN(document, ParseDocument(http::HidePassword(file), bytes, format, options));
    documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace vertretungsbot::import
