// The monitor-page reader, three times per input. First the bytes as they
// are: any page gives entries that keep the import properties
// (import_properties.hpp), or an error. Then a teacher view whose cells are
// the input's lines as text (escaped, so that they cannot change the table),
// with the marker planted in every cell of the "Grund" column and, after each
// row, in a message row across the table: neither an absence reason nor a
// message reaches an entry. Last a teacher view whose "(Lehrer)" cells are
// the lines struck through, beside a Vertreter: every entry is a
// substitution by that Vertreter, never a cancellation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/formats/untis_html.hpp"
#include "import_properties.hpp"
#include "plan/entry_json.hpp"

namespace {

constexpr std::size_t kColumns = 9;
constexpr std::size_t kReasonColumn = 6;

std::vector<std::string> EscapedLines(std::string_view input) {
  const std::string text = vertretungsbot::fuzz::WithoutMarker(input);
  std::vector<std::string> cells;
  std::size_t start = 0;
  while (start <= text.size() && cells.size() < 200) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    cells.push_back(
        vertretungsbot::plan::EscapeHtmlText(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  return cells;
}

std::string TeacherView(std::string_view input) {
  const std::vector<std::string> cells = EscapedLines(input);
  std::string page =
      "<html><body><div class=\"mon_title\">21.12.2026 Montag</div><table class=\"mon_list\">"
      "<tr><th>Std</th><th>Art</th><th>Klasse(n)</th><th>Sch\xC3\xBClergruppe</th>"
      "<th>(Lehrer)</th><th>Vertreter</th><th>Grund</th><th>Vertretungs-Text</th><th>Raum</th>"
      "</tr>";
  for (std::size_t row = 0; row * kColumns < cells.size(); ++row) {
    page += "<tr class=\"list\">";
    for (std::size_t column = 0; column < kColumns; ++column) {
      const std::size_t index = row * kColumns + column;
      const std::string cell = index < cells.size() ? cells[index] : std::string();
      page += "<td class=\"list\">";
      if (column == kReasonColumn) {
        page += vertretungsbot::fuzz::kPlantedMarker;
      }
      page += cell + "</td>";
    }
    page += "</tr><tr class=\"list\"><td class=\"list\" colspan=\"9\">";
    page += std::string(vertretungsbot::fuzz::kPlantedMarker) + " " + cells[row * kColumns];
    page += "</td></tr>";
  }
  return page + "</table></body></html>";
}

constexpr std::string_view kSubstitute = "Brandt";

// Std, Klasse(n), (Lehrer) struck and Raum from the input; the type a
// substitution, the Vertreter kSubstitute, no text.
std::string StruckTeachers(std::string_view input) {
  const std::vector<std::string> cells = EscapedLines(input);
  std::string page =
      "<html><body><div class=\"mon_title\">21.12.2026 Montag</div><table class=\"mon_list\">"
      "<tr><th>Std</th><th>Art</th><th>Klasse(n)</th><th>(Lehrer)</th><th>Vertreter</th>"
      "<th>Vertretungs-Text</th><th>Raum</th></tr>";
  const auto cell = [&cells](std::size_t index) {
    return "<td class=\"list\">" + (index < cells.size() ? cells[index] : std::string()) + "</td>";
  };
  for (std::size_t row = 0; row * 4 < cells.size(); ++row) {
    page += "<tr class=\"list\">" + cell(row * 4) + "<td class=\"list\">Vertretung</td>" +
            cell(row * 4 + 1) + "<td class=\"list\"><strike>" +
            (row * 4 + 2 < cells.size() ? cells[row * 4 + 2] : std::string()) +
            "</strike></td><td class=\"list\">" + std::string(kSubstitute) +
            "</td><td class=\"list\"></td>" + cell(row * 4 + 3) + "</tr>";
  }
  return page + "</table></body></html>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto raw = vertretungsbot::import::ReadUntisHtml(input, {});
  if (raw) {
    vertretungsbot::fuzz::CheckParsed(*raw, false);
  }
  const auto planted = vertretungsbot::import::ReadUntisHtml(TeacherView(input), {});
  if (planted) {
    vertretungsbot::fuzz::CheckParsed(*planted, true);
  }
  const auto struck = vertretungsbot::import::ReadUntisHtml(StruckTeachers(input), {});
  if (struck) {
    vertretungsbot::fuzz::CheckParsed(*struck, false);
    for (const auto& dated : struck->entries) {
      FUZZ_CHECK(dated.entry.Representative == kSubstitute);
      FUZZ_CHECK(dated.entry.Note.empty());
    }
  }
  return 0;
}
