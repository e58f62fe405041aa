#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "import/export_files.hpp"
#include "import/formats/indiware_mobil.hpp"
#include "import/formats/reader.hpp"
#include "import/formats/untis_html.hpp"
#include "import/formats/webuntis_monitor.hpp"
#include "import/url_fetcher.hpp"

// The export formats as one table: a row per format, which the importer
// reads instead of knowing any format by name.
namespace vertretungsbot::import {

// A format's own facts of one file, beside what every format gives;
// std::monostate for a format that has none of its own.
using FormatFacts = std::variant<std::monostate, UntisHtmlFacts, IndiwareMobilFacts, WebUntisFacts>;

// One file of an export as read: where it came from and what it holds.
struct ReadDocument {
  std::string name;  // the path, or the URL with any password hidden
  ParsedExport content;
  FormatFacts facts;
  // When it was written: the export's own time (WrittenNamed), else a local
  // file's modification time; nullopt for a file on a web server without one.
  std::optional<std::chrono::local_seconds> written;
};

struct ExportFormat {
  config::ImportFormat format;  // its name: config::FormatName
  ExportFileNames files;        // its files in a directory
  // Reads one file into a document without a name, failing as its reader
  // does; nullptr for a format read from a link (readUrl).
  Result<ReadDocument> (*read)(std::string_view bytes, const ReadOptions& options) = nullptr;
  // Set for a format whose URL is the first page of a chain of pages: the
  // next page as a page names it, relative to the page; empty at the end.
  std::string_view (*nextPage)(const FormatFacts& facts) = nullptr;
  // Set for a format that is no export but a server's feed, asked for the
  // days of options.days: reads every source, a link, into its documents,
  // named, failing with the text of the line to log.
  Result<std::vector<ReadDocument>> (*readUrl)(std::string_view url, const ReadOptions& options,
                                               const Fetcher& fetcher) = nullptr;
  // Set for a format whose first page may be a frameset (untis-html's
  // two-column monitor): the first pages of its frames' chains, as the page
  // names them, relative to it; nullopt for an ordinary page.
  std::optional<std::vector<std::string>> (*frames)(const FormatFacts& facts) = nullptr;
  // The source is the timetable program's live plan, read as it stands when
  // asked: no time of writing or last change makes it old, only the dates
  // its answers give.
  bool live = false;
  // What --explain shows of the format's own facts, lines ending in "\n";
  // nullptr: nothing.
  std::string (*explain)(const std::vector<ReadDocument>& documents) = nullptr;
};

// The row of a format.
const ExportFormat& ExportFormatOf(config::ImportFormat format);

// What a school's calendar takes from a file's own facts: the free days it
// names (indiware-mobil's FreieTage), ascending; none for other formats.
std::span<const std::chrono::year_month_day> FreeDaysNamed(const FormatFacts& facts);

// When a file says its export was written (untis-html's "Stand",
// indiware-mobil's zeitstempel); nullopt for formats that carry no such time.
std::optional<std::chrono::local_seconds> WrittenNamed(const FormatFacts& facts);

// The page numbers of a file's titles (untis-html's "Seite 2 / 5"); none for
// other formats.
std::span<const PageMark> PageMarksOf(const FormatFacts& facts);

}  // namespace vertretungsbot::import
