// The WebUntis monitor's answers, read twice per input. First the bytes as a
// data answer (and as a settings answer): entries keep the import properties
// (import_properties.hpp) or the read fails, and every entry is of the day the
// answer names or, where it names none, of the day asked. Then an answer
// built around the input: its lines (HTML-escaped, so that they cannot
// change the markup) as the cells of the rows, some as new values, some as
// old ones, under settings and dates chosen by the first byte; the marker is
// planted in every text of absentElements, affectedElements, messageData and
// regularFreeData, which no entry may show.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "import/formats/reader.hpp"
#include "import/formats/webuntis_monitor.hpp"
#include "import_properties.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "plan/entry_json.hpp"

namespace {

namespace import = vertretungsbot::import;
namespace json = vertretungsbot::json;
using vertretungsbot::fuzz::kPlantedMarker;
using namespace std::chrono_literals;

constexpr std::chrono::year_month_day kAsked = 2026y / 12 / 21;
constexpr std::chrono::year_month_day kNext = 2026y / 12 / 22;
constexpr std::size_t kCells = 8;

const import::MonitorSettings& AllColumns() {
  static const import::MonitorSettings settings = [] {
    auto read = import::ReadMonitorSettings(
        R"({"payload": {"groupBy": 1, "showHour": true, "showTime": true, "showClass": true,)"
        R"( "showSubject": true, "showRoom": true, "showTeacher": true}})");
    FUZZ_CHECK(read.has_value());
    return *read;
  }();
  return settings;
}

std::optional<std::chrono::year_month_day> DateMember(const json::Value* payload,
                                                      std::string_view key) {
  const json::Value* value = payload != nullptr && payload->kind == json::Kind::kObject
                                 ? json::FindMember(*payload, key)
                                 : nullptr;
  if (value == nullptr || value->text.size() != 8 ||
      value->text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const std::string& t = value->text;
  const std::chrono::year_month_day date{
      std::chrono::year(std::stoi(t.substr(0, 4))),
      std::chrono::month(static_cast<unsigned>(std::stoi(t.substr(4, 2)))),
      std::chrono::day(static_cast<unsigned>(std::stoi(t.substr(6, 2))))};
  return date.ok() ? std::optional(date) : std::nullopt;
}

void CheckDays(const import::MonitorDay& day, std::string_view answer) {
  vertretungsbot::fuzz::CheckParsed(day.parsed, false);
  FUZZ_CHECK(day.parsed.dates.size() <= 1);
  if (day.parsed.dates.empty()) {
    FUZZ_CHECK(day.parsed.entries.empty());
    return;
  }
  const auto parsed = json::Parse(answer);
  FUZZ_CHECK(parsed.has_value());
  const json::Value* payload = json::FindMember(*parsed, "payload");
  const auto date = DateMember(payload, "date");
  const auto next = DateMember(payload, "nextDate");
  const auto said = day.parsed.dates.front();
  FUZZ_CHECK(said == (day.showingNextDate ? next : date ? date : kAsked));
}

// The cell of a line, chosen by a byte: plain, a new value, a new one with the
// old in parentheses, or an old one alone.
std::string Cell(const std::string& now, const std::string& old, unsigned choice) {
  switch (choice % 4U) {
    case 0:
      return now;
    case 1:
      return "<span class=\"substMonitorSubstElem\">" + now + "</span>";
    case 2:
      return "<span class=\"substMonitorSubstElem\">" + now +
             "</span> (<span class=\"cancelStyle\">" + old + "</span>)";
    default:
      return "<span class=\"cancelStyle\">" + now + "</span>";
  }
}

std::string Quoted(std::string_view text) { return json::Quoted(text); }

std::string PlantedAnswer(std::string_view input, unsigned choice) {
  const std::string text = vertretungsbot::fuzz::WithoutMarker(input);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && lines.size() < 400) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    lines.push_back(
        vertretungsbot::plan::EscapeHtmlText(std::string_view(text).substr(start, end - start)));
    start = end + 1;
  }
  const std::string marker(kPlantedMarker);
  std::string rows;
  for (std::size_t row = 0; row * kCells < lines.size(); ++row) {
    std::string cells;
    for (std::size_t column = 0; column < kCells; ++column) {
      const std::size_t index = row * kCells + column;
      const std::string now = index < lines.size() ? lines[index] : std::string();
      const std::string old = index + 1 < lines.size() ? lines[index + 1] : std::string();
      cells +=
          (column > 0 ? "," : "") + Quoted(Cell(now, old, choice + static_cast<unsigned>(index)));
    }
    const std::string group = row < lines.size() ? lines[row] : std::string();
    rows += std::string(row > 0 ? "," : "") + "{\"data\":[" + cells + "],\"cssClasses\":[" +
            ((choice + row) % 5U == 0 ? "\"cancelStyle\"" : "") +
            "],\"cellClasses\":{},\"group\":" + Quoted(group) + "}";
  }
  const bool showingNext = (choice & 0x10U) != 0;
  const bool dated = (choice & 0x20U) != 0;
  return std::string("{\"payload\":{\"date\":") + (dated ? "20261221" : "null") +
         ",\"nextDate\":20261222,\"showingNextDate\":" + (showingNext ? "true" : "false") +
         ",\"lastUpdate\":\"21.12.2026 07:00:00\",\"rows\":[" + rows +
         "],\"absentElements\":[{\"elementName\":\"" + marker + "\",\"absences\":[{\"text\":\"" +
         marker + " krank\"}]}],\"affectedElements\":{\"1\":[\"" + marker + "\"],\"2\":[\"" +
         marker + "\"]},\"messageData\":{\"messages\":[{\"subject\":\"" + marker +
         "\",\"body\":\"<b>" + marker + "</b>\"}]},\"regularFreeData\":[{\"text\":\"" + marker +
         "\"}]}}";
}

import::MonitorSettings ChosenSettings(unsigned choice){
    import::MonitorSettings settings = AllColumns();
settings.groupBy = (choice & 0x40U) != 0 ? 2 : 1;
settings.showTime = (choice & 0x01U) != 0;
settings.showClass = (choice & 0x02U) != 0;
settings.showRoom = (choice & 0x04U) != 0;
settings.showHour = (choice & 0x08U) != 0;
return settings;
}  // namespace

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)import::ReadMonitorSettings(input);
  const auto raw = import::ReadMonitorDay(input, AllColumns(), kAsked, {});
  if (raw) {
    CheckDays(*raw, input);
  }

  const unsigned choice = size > 0 ? data[0] : 0U;
  const std::string answer = PlantedAnswer(input.substr(size > 0 ? 1 : 0), choice);
  const auto planted = import::ReadMonitorDay(answer, ChosenSettings(choice), kAsked, {});
  FUZZ_CHECK(planted.has_value());
  CheckDays(*planted, answer);
  vertretungsbot::fuzz::CheckParsed(planted->parsed, true);
  // The answer's date, when it gives one, is the day asked.
  const std::chrono::year_month_day day = (choice & 0x10U) != 0 ? kNext : kAsked;
  for (const auto& entry : planted->parsed.entries) {
    FUZZ_CHECK(entry.date == day);
  }
  return 0;
}
