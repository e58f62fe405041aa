#include "import/source_reading.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>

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

// A password with an unescaped ":", "@", "/" or "#" breaks the URL apart
// (the host becomes part of the password, or the password a host), which
// the failure itself does not show.
std::string PasswordHint(std::string_view url) {
  const std::optional<http::TextSpan> password = http::PasswordSpan(url);
  if (!password ||
      url.substr(password->offset, password->length).find_first_of(":@/#?") == std::string::npos) {
    return {};
  }
  return " (the password holds \":\", \"@\", \"/\" or \"#\": write each percent-encoded, as "
         "%3A, %40, %2F and %23)";
}

// When a local file was last changed, in local time; nullopt for a URL or a
// file that cannot be looked at.
std::optional<std::chrono::local_seconds> ModifiedAt(const std::string& source) {
  struct stat status {};
  if (IsUrlSource(source) || stat(source.c_str(), &status) != 0) {
    return std::nullopt;
  }
  std::tm local{};
  localtime_r(&status.st_mtime, &local);
  const std::chrono::year_month_day date{
      std::chrono::year{local.tm_year + 1900},
      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
      std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  return std::chrono::local_days{date} + std::chrono::hours{local.tm_hour} +
         std::chrono::minutes{local.tm_min} + std::chrono::seconds{local.tm_sec};
}

// What to say beside a reader's failure when the file is plainly something
// else: another format's export, or one that the forced encoding garbles.
std::string ReadingHint(std::string_view bytes, const ExportFormat& format,
                        const ReadOptions& options) {
  for (const auto& [name, other] : config::kImportFormatNames) {
    const ExportFormat& row = ExportFormatOf(other);
    if (other == format.format || row.read == nullptr) {
      continue;
    }
    const Result<ReadDocument> read = row.read(bytes, options);
    if (read && !read->content.dates.empty()) {
      return std::string(" (it reads as an export of format ") + std::string(name) +
             ": set format: " + std::string(name) + ")";
    }
  }
  if (options.encoding != config::TextEncoding::kAuto) {
    ReadOptions automatic = options;
    automatic.encoding = config::TextEncoding::kAuto;
    if (format.read(bytes, automatic)) {
      return std::string(" (with encoding auto it reads: the encoding ") +
             std::string(config::EncodingName(options.encoding)) + " set garbles its text)";
    }
  }
  return {};
}

Result<ReadDocument> ParseDocument(std::string name, std::string_view bytes,
                                   const ExportFormat& format, const ReadOptions& options,
                                   std::optional<std::chrono::local_seconds> modified) {
  Result<ReadDocument> parsed = format.read(bytes, options);
  if (!parsed) {
    return Fail(name + ": " + parsed.error().Text() + ReadingHint(bytes, format, options));
  }
  parsed->name = std::move(name);
  parsed->written = WrittenNamed(parsed->facts);
  if (!parsed->written) {
    parsed->written = modified;
  }
  return parsed;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The file that a local page's refresh or frame names, beside it or below
// it: never a path that leaves the export's directory, nor a URL, whose
// fetching a page on disk must not cause.
Result<std::string> LocalTarget(const std::string& page, std::string_view target,
                                std::string_view what) {
  std::string_view path = target.substr(0, target.find_first_of("?#"));
  bool inside = !path.empty() && path.front() != '/' && path.find('\\') == std::string_view::npos &&
                path.find(':') == std::string_view::npos;
  std::string relative;
  while (inside && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (segment == "..") {
      inside = false;
    } else if (!segment.empty() && segment != ".") {
      relative += (relative.empty() ? "" : "/") + std::string(segment);
    }
  }
  if (!inside || relative.empty()) {
    return Fail(page + ": the " + std::string(what) + " \"" + http::HidePassword(target) +
                "\" is no page of the export's directory");
  }
  return DirectoryOf(page) + "/" + relative;
}

// A page of the chain on disk; exports come from Windows machines, so a name
// that differs only in ASCII case is the page.
std::optional<std::string> ExistingPage(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    return path;
  }
  const std::string directory = DirectoryOf(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  const Result<std::vector<std::string>> listed = ListExportFiles(directory, {name});
  if (listed && !listed->empty()) {
    return listed->front();
  }
  return std::nullopt;
}

// Where a chain's pages are: a web server's (the first page's origin) or a
// local directory.
struct ChainPlace {
  const ExportFormat& format;
  const ReadOptions& options;
  const UrlGetter& getUrl;
  bool local = false;
  std::optional<http::Origin> origin;
};

// The page that `target` names from `page` (a refresh, a frame), failing
// where it must not be followed or, locally, is not there.
Result<std::string> NextLocation(const ChainPlace& place, const std::string& page,
                                 std::string_view target, std::string_view what) {
  if (place.local) {
    std::string next;
    VB_TRY_ASSIGN(next, LocalTarget(page, target, what));
    if (const std::optional<std::string> existing = ExistingPage(next)) {
      return *existing;
    }
    return Fail(next + ": missing, though " + (what == "frame" ? "a frame" : "the refresh") +
                " of " + page + " names it: the export is incomplete");
  }
  // Relative to the page, with the page's user information, as a browser
  // follows it.
  std::string next = http::ResolveLocation(page, target);
  const std::string shown = http::HidePassword(page);
  // A page on a web server must never make the importer read a local file.
  if (!IsUrlSource(next)) {
    return Fail(shown + ": the " + std::string(what) + " \"" + http::HidePassword(next) +
                "\" is no http or https URL");
  }
  // Nor send it to another server, such as one inside the school's network.
  if (http::OriginOf(next) != place.origin) {
    return Fail(shown + ": the " + std::string(what) + " \"" + http::HidePassword(next) +
                "\" is on another server than the first page");
  }
  return next;
}

// The pages of a chain from `first`, first page first, onto `pages`; a first
// page that is a frameset (where `frames`) gives its frames' chains instead.
Result<void> ReadChain(const ChainPlace& place, const std::string& first, bool frames,
                       std::vector<ReadDocument>& pages) {
  const ExportFormat& format = place.format;
  // Compared as the HTTP client names them, so that "./subst_001.htm" is the
  // first page again.
  std::vector<std::string> visited = {place.local ? first : http::ResolveLocation(first, first)};
  std::string page = visited.front();
  for (std::size_t read = 0;; ++read) {
    std::string bytes;
    VB_TRY_ASSIGN(bytes, ReadSourceBytes(page, place.getUrl));
    ReadDocument document;
    VB_TRY_ASSIGN(document, ParseDocument(http::HidePassword(page), bytes, format, place.options,
                                          ModifiedAt(page)));
    if (const auto chains = format.frames ? format.frames(document.facts) : std::nullopt) {
      if (!frames || read > 0) {
        return Fail(document.name + ": a frameset inside a chain of monitor pages");
      }
      if (chains->empty()) {
        return Fail(document.name +
                    ": a frameset without a frame of monitor pages (a frame of */subst_001.htm)");
      }
      for (const std::string& chain : *chains) {
        std::string start;
        VB_TRY_ASSIGN(start, NextLocation(place, page, chain, "frame"));
        VB_TRY(ReadChain(place, start, false, pages));
      }
      return {};
    }
    const std::string refresh(format.nextPage(document.facts));
    pages.push_back(std::move(document));
    if (refresh.empty()) {
      return {};
    }
    if (!place.local) {
      // Compared before it is checked: a chain back to its start is its end.
      const std::string resolved = http::ResolveLocation(page, refresh);
      if (std::find(visited.begin(), visited.end(), resolved) != visited.end()) {
        return {};
      }
    }
    std::string next;
    VB_TRY_ASSIGN(next, NextLocation(place, page, refresh, "refresh target"));
    if (std::find(visited.begin(), visited.end(), next) != visited.end()) {
      return {};
    }
    if (read + 1 == kMaxRefreshPages) {
      return Fail(http::HidePassword(first) + ": the refresh chain does not return to " +
                  "the first page within " + std::to_string(kMaxRefreshPages) + " pages");
    }
    visited.push_back(next);
    page = std::move(next);
  }
}

// The files of the format in each directory the chain ran through that are
// not among its pages.
std::vector<std::string> LeftOutOf(const std::vector<ReadDocument>& pages,
                                   const ExportFileNames& names) {
  std::vector<std::string> directories;
  for (const ReadDocument& page : pages) {
    const std::string directory = DirectoryOf(page.name);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
      directories.push_back(directory);
    }
  }
  std::vector<std::string> leftOut;
  for (const std::string& directory : directories) {
    const Result<std::vector<std::string>> listed = ListExportFiles(directory, names);
    for (const std::string& file : listed ? *listed : std::vector<std::string>{}) {
      const bool read = std::any_of(pages.begin(), pages.end(),
                                    [&](const ReadDocument& page) { return page.name == file; });
      if (!read) {
        leftOut.push_back(file);
      }
    }
  }
  return leftOut;
}

// A single file of a chain's format read alone; a frameset has no pages of
// its own to read so.
Result<ReadDocument> ReadAlone(const std::string& file, const ExportFormat& format,
                               const ReadOptions& options, const UrlGetter& getUrl) {
  std::string bytes;
  VB_TRY_ASSIGN(bytes, ReadSourceBytes(file, getUrl));
  ReadDocument document;
  VB_TRY_ASSIGN(document,
                ParseDocument(http::HidePassword(file), bytes, format, options, ModifiedAt(file)));
  if (const auto chains = format.frames ? format.frames(document.facts) : std::nullopt) {
    std::string named;
    for (const std::string& chain : *chains) {
      named += (named.empty() ? "" : ", ") + chain;
    }
    return Fail(document.name + ": a frameset of a two-column monitor" +
                (named.empty() ? std::string() : " (" + named + ")") +
                ": name its directory or URL as the source, to read the pages of its frames");
  }
  return document;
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
      return Fail(http::HidePassword(source) + ": " + bytes.error().Text() + PasswordHint(source));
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

Result<SourceRead> ReadSource(const std::string& source, config::ImportFormat formatName,
                              const ReadOptions& options, const Fetcher& fetcher) {
  const ExportFormat& format = ExportFormatOf(formatName);
  const UrlGetter& getUrl = fetcher.get;
  if (source.empty()) {
    // Opened, it would be "open : no such file or directory".
    return Fail(
        "import: an empty source (\"\" or ~ in sources): name a file, a directory or a URL");
  }
  SourceRead read;
  if (format.readUrl != nullptr) {
    VB_TRY_ASSIGN(read.documents, format.readUrl(source, options, fetcher));
    return read;
  }
  struct stat status {};
  const bool directory =
      !IsUrlSource(source) && stat(source.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  if (format.nextPage != nullptr && (directory || IsUrlSource(source))) {
    ChainPlace place{format, options, getUrl, directory, std::nullopt};
    std::string first = source;
    if (directory) {
      const std::string prefix = source.ends_with('/') ? source : source + "/";
      const std::optional<std::string> page = ExistingPage(prefix + "subst_001.htm");
      if (!page) {
        return Fail(source +
                    ": no subst_001.htm in the directory, where the export's chain of pages "
                    "begins");
      }
      first = *page;
    } else {
      place.origin = http::OriginOf(http::ResolveLocation(source, source));
    }
    VB_TRY(ReadChain(place, first, true, read.documents));
    if (directory) {
      read.leftOut = LeftOutOf(read.documents, format.files);
    }
    return read;
  }
  std::vector<std::string> files = {source};
  if (directory) {
    Result<std::vector<std::string>> listed = ListExportFiles(source, format.files);
    if (!listed) {
      return Fail(source + ": " + listed.error().Text());
    }
    files = std::move(*listed);
  }
  for (const std::string& file : files) {
    ReadDocument document;
    VB_TRY_ASSIGN(document, ReadAlone(file, format, options, getUrl));
    read.documents.push_back(std::move(document));
  }
  return read;
}

}  // namespace vertretungsbot::import
