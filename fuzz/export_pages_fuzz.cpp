// Pages of two exports never give a mixed day. The input's first line is the
// "Stand" of a second page of the same day as a first page of a fixed Stand,
// the rest its rows (escaped, one cell a line). Whenever the reader takes a
// Stand from both pages and they differ, the day is refused; where it is not
// refused, every entry of the day comes from pages of one export.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "import/day_selection.hpp"
#include "import/formats/formats.hpp"
#include "plan/entry_json.hpp"

namespace {

namespace import = vertretungsbot::import;
using namespace std::chrono_literals;

constexpr std::chrono::year_month_day kMonday = 2026y / 12 / 21;

std::string Page(std::string_view stand, std::string_view rows) {
  std::string page =
      "<html><body><table class=\"mon_head\"><tr><td>Stand: " + std::string(stand) +
      "</td></tr></table><div class=\"mon_title\">21.12.2026 Montag</div>"
      "<table class=\"mon_list\"><tr><th>Klasse(n)</th><th>Stunde</th><th>Vertreter</th>"
      "<th>Fach</th></tr>";
  std::size_t start = 0;
  for (int row = 0; start <= rows.size() && row < 50; ++row) {
    page += "<tr class=\"list\">";
    for (int column = 0; column < 4; ++column) {
      std::size_t end = rows.find('\n', start);
      end = end == std::string_view::npos ? rows.size() : end;
      page += "<td class=\"list\">" +
              vertretungsbot::plan::EscapeHtmlText(
                  start <= rows.size() ? rows.substr(start, end - start) : std::string_view()) +
              "</td>";
      start = end + 1;
    }
    page += "</tr>";
  }
  return page + "</table></body></html>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(input.find('\n'), input.size());
  const std::string stand = vertretungsbot::plan::EscapeHtmlText(input.substr(0, lineEnd));
  const std::string_view rows = input.substr(std::min(lineEnd + 1, input.size()));
  const import::ExportFormat& format =
      import::ExportFormatOf(vertretungsbot::config::ImportFormat::kUntisHtml);

  std::vector<import::ReadDocument> documents;
  for (const std::string& page : {Page("21.12.2026 07:42", "5a\n1\nBAM\nDE"), Page(stand, rows)}) {
    auto read = format.read(page, {});
    if (!read) {
      return 0;
    }
    documents.push_back(std::move(*read));
  }
  const auto first = import::WrittenNamed(documents[0].facts);
  const auto second = import::WrittenNamed(documents[1].facts);
  FUZZ_CHECK(first.has_value());
  const bool mixed = second && *second != *first;
  FUZZ_CHECK(import::CheckOneExport(documents, kMonday).has_value() == !mixed);
  if (!mixed) {
    return 0;
  }
  // Refused whichever page comes first.
  std::swap(documents[0], documents[1]);
  FUZZ_CHECK(!import::CheckOneExport(documents, kMonday));
  return 0;
}
