/*
 * Holds the table through which an export is handled without naming its format: ExportFormatOf
 * picks the row, and the row's function pointers do the work. ReadAs gives readers with different
 * result types one signature, splitting each result into shared content and a facts variant. The
 * untis-html helpers take their facts with std::get, which throws on another format's, so they
 * belong in that row only. FreeDaysNamed, WrittenNamed and PageMarksOf accept the facts of every
 * format and give an empty answer where there is nothing to name.
 */
#include "import/formats/formats.hpp"

#include <iterator>
#include <type_traits>
#include <utility>

#include "common/ascii.hpp"
#include "import/formats/untis_gpu014.hpp"
#include "import/formats/webuntis_feed.hpp"

namespace vertretungsbot::import {
namespace {

using config::ImportFormat;

// A reader's result as a document: the part every format shares, and the
// format's own facts (`Facts`, a base of the result) where it has them.
template <auto reader, typename Facts = std::monostate>
Result<ReadDocument> ReadAs(std::string_view bytes, const ReadOptions& options) {
  auto parsed = reader(bytes, options);
  if (!parsed) {
    return tl::unexpected(std::move(parsed).error());
  }
  ReadDocument document;
  // The cast moves out the ParsedExport base alone, so the Facts base is still whole when it is
  // moved below.
  document.content = std::move(static_cast<ParsedExport&>(*parsed));
  // Without facts of its own the document keeps the variant's default, std::monostate.
  if constexpr (!std::is_same_v<Facts, std::monostate>) {
    document.facts = std::move(static_cast<Facts&>(*parsed));
  }
  return document;
}

std::string_view RefreshTarget(const FormatFacts& facts) {
  return std::get<UntisHtmlFacts>(facts).refresh;
}

// The frames whose chains hold the monitor pages: each column's chain
// begins with its own subst_001.htm; the title frame (subst_title.htm) holds
// no plan.
std::optional<std::vector<std::string>> MonitorFrames(const FormatFacts& facts) {
  const std::vector<std::string>& frames = std::get<UntisHtmlFacts>(facts).frames;
  // No frames means an ordinary page and gives nullopt; a frameset in which no frame matches gives
  // an empty list instead.
  if (frames.empty()) {
    return std::nullopt;
  }
  std::vector<std::string> chains;
  for (const std::string& frame : frames) {
    // The query and fragment are cut off before the last slash is sought, since they may hold
    // slashes too: "f1/subst_001.htm?d=a/b" is compared as "subst_001.htm".
    const std::string_view path = std::string_view(frame).substr(0, frame.find_first_of("?#"));
    const std::size_t slash = path.rfind('/');
    if (EqualsIgnoringAsciiCase(path.substr(slash == std::string_view::npos ? 0 : slash + 1),
                                "subst_001.htm")) {
      // The frame is kept as the page names it, query included.
      chains.push_back(frame);
    }
  }
  return chains;
}

const std::vector<ColumnMapping>& ColumnsOf(const ReadDocument& document) {
  return std::get<UntisHtmlFacts>(document.facts).columns;
}

// The column mappings of the monitor pages, each set once, with the pages
// that have it.
std::string ColumnsText(const std::vector<ReadDocument>& documents) {
  // The pointers refer to elements of `documents`, which stays unchanged during the call.
  std::vector<const ReadDocument*> shown;
  std::string text;
  for (const ReadDocument& document : documents) {
    const std::vector<ColumnMapping>& columns = ColumnsOf(document);
    if (columns.empty()) {
      continue;
    }
    bool seen = false;
    for (const ReadDocument* earlier : shown) {
      // Pages count as alike only if their whole column lists are equal, order included.
      seen = seen || ColumnsOf(*earlier) == columns;
    }
    if (seen) {
      continue;
    }
    shown.push_back(&document);
    text += "columns of " + document.name;
    std::size_t alike = 0;
    for (const ReadDocument& other : documents) {
      // An equal page earlier in the list would have ended this round above, so only later ones
      // are counted: with pages A, B and C where A and B match, A's heading says "and 1 more
      // file", B is skipped and C gets its own.
      alike += &other != &document && ColumnsOf(other) == columns;
    }
    if (alike > 0) {
      text += " and " + std::to_string(alike) + (alike == 1 ? " more file" : " more files");
    }
    text += ":\n";
    for (const ColumnMapping& column : columns) {
      text += "  " + column.header + " -> " + column.field + "\n";
    }
  }
  return text;
}

// One row per name of config::kImportFormatNames, in its order.
constexpr ExportFormat kFormats[] = {
    {.format = ImportFormat::kUntisHtml,
     .files = {"subst_*.htm"},
     .read = &ReadAs<&ReadUntisHtml, UntisHtmlFacts>,
     .nextPage = &RefreshTarget,
     .frames = &MonitorFrames,
     .explain = &ColumnsText},
    {.format = ImportFormat::kUntisGpu014,
     .files = {"GPU014.TXT"},
     .read = &ReadAs<&ReadUntisGpu014>},
    {.format = ImportFormat::kIndiwareMobil,
     .files = {"PlanKl*.xml"},
     .read = &ReadAs<&ReadIndiwareMobil, IndiwareMobilFacts>},
    {.format = ImportFormat::kWebUntisMonitor,
     .files = {},
     .readUrl = &ReadWebUntisMonitor,
     .live = true,
     .explain = &WebUntisExplainText},
};

constexpr bool RowsInOrderOfNames() {
  // The sizes are compared first so that the loop can't index past the end of the names.
  if (std::size(kFormats) != std::size(config::kImportFormatNames)) {
    return false;
  }
  for (std::size_t i = 0; i < std::size(kFormats); ++i) {
    const ImportFormat named = config::kImportFormatNames[i].second;
    // The second condition is what ExportFormatOf rests on: the enum's value is itself the row's
    // index.
    if (kFormats[i].format != named || static_cast<std::size_t>(named) != i) {
      return false;
    }
  }
  return true;
}
static_assert(RowsInOrderOfNames(), "a row of kFormats for each format, in the order of its value");

}  // namespace

// Indexes without a bounds check, so `format` must be one of the named values.
const ExportFormat& ExportFormatOf(config::ImportFormat format) {
  return kFormats[static_cast<std::size_t>(format)];
}

std::span<const std::chrono::year_month_day> FreeDaysNamed(const FormatFacts& facts) {
  if (const auto* day = std::get_if<IndiwareMobilFacts>(&facts)) {
    // The span views the list inside `facts` and is valid only as long as that lives unchanged.
    return day->freeDays;
  }
  return {};
}

std::optional<std::chrono::local_seconds> WrittenNamed(const FormatFacts& facts) {
  if (const auto* page = std::get_if<UntisHtmlFacts>(&facts)) {
    return page->stand;
  }
  if (const auto* day = std::get_if<IndiwareMobilFacts>(&facts)) {
    return day->written;
  }
  return std::nullopt;
}

std::span<const PageMark> PageMarksOf(const FormatFacts& facts) {
  if (const auto* page = std::get_if<UntisHtmlFacts>(&facts)) {
    // A view into `facts` again, not a copy.
    return page->pages;
  }
  return {};
}

}  // namespace vertretungsbot::import
