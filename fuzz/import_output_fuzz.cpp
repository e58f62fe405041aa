// What the importer writes, from any GPU014 export: the plan files are JSON
// arrays of objects of the seven keys, every value a text with "<", ">" and
// "&" only as character references that give back the reader's value, and
// each day's file holds entries of that day alone, each once. The first two
// bytes choose today among the export's dates (one day before, on, or after
// one of them); the rest is the export.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "import/day_selection.hpp"
#include "import/formats/untis_gpu014.hpp"
#include "json/reader.hpp"
#include "plan/entry_json.hpp"
#include "plan/representation.hpp"

namespace {

using vertretungsbot::plan::kRepresentationFields;
using vertretungsbot::plan::Representation;
namespace import = vertretungsbot::import;
namespace json = vertretungsbot::json;

// The value as the tool reads it back out of the message's HTML, or a
// violation when an "&" starts no reference of the three.
std::string Unescaped(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    FUZZ_CHECK(value[i] != '<' && value[i] != '>');
    if (value[i] != '&') {
      out += value[i];
      continue;
    }
    const std::string_view rest = std::string_view(value).substr(i);
    if (rest.starts_with("&amp;")) {
      out += '&';
      i += 4;
    } else if (rest.starts_with("&lt;")) {
      out += '<';
      i += 3;
    } else {
      FUZZ_CHECK(rest.starts_with("&gt;"));
      out += '>';
      i += 3;
    }
  }
  return out;
}

void CheckPlanFile(const std::vector<Representation>& entries,
                   const std::vector<import::DatedEntry>& source, std::chrono::year_month_day day) {
  std::set<std::vector<std::string>> seen;
  for (const Representation& entry : entries) {
    bool ofThisDay = false;
    for (const import::DatedEntry& dated : source) {
      ofThisDay = ofThisDay || (dated.date == day && dated.entry == entry);
    }
    FUZZ_CHECK(ofThisDay);
    std::vector<std::string> values;
    for (const auto& field : kRepresentationFields) {
      values.push_back(entry.*field.member);
    }
    FUZZ_CHECK(seen.insert(values).second);
  }

  const std::string text = vertretungsbot::plan::PlanFileText(entries);
  FUZZ_CHECK(vertretungsbot::utf8::IsValid(text));
  const auto parsed = json::Parse(text);
  FUZZ_CHECK(parsed.has_value());
  FUZZ_CHECK(parsed->kind == json::Kind::kArray);
  FUZZ_CHECK(parsed->items.size() == entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const json::Value& object = parsed->items[i];
    FUZZ_CHECK(object.kind == json::Kind::kObject);
    FUZZ_CHECK(object.members.size() == std::size(kRepresentationFields));
    for (std::size_t k = 0; k < object.members.size(); ++k) {
      const auto& field = kRepresentationFields[k];
      FUZZ_CHECK(object.members[k].key == field.key);
      FUZZ_CHECK(object.members[k].value.kind == json::Kind::kString);
      FUZZ_CHECK(Unescaped(object.members[k].value.text) ==
                 vertretungsbot::utf8::Sanitize(entries[i].*field.member));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto parsed = import::ReadUntisGpu014(bytes, {});
  if (!parsed || parsed->dates.empty()) {
    return 0;
  }
  const std::chrono::sys_days chosen{parsed->dates[data[0] % parsed->dates.size()]};
  const std::chrono::year_month_day today{chosen + std::chrono::days{data[1] % 3 - 1}};

  std::vector<import::ReadDocument> documents(1);
  documents[0].name = "GPU014.TXT";
  documents[0].content = *parsed;
  const auto current = import::CheckCurrent(documents, today);
  FUZZ_CHECK(current.has_value() == (parsed->dates.back() >= today));
  const auto nextDay = import::NextDayOf(today, std::nullopt, {}, documents);
  FUZZ_CHECK(nextDay.has_value());
  FUZZ_CHECK(std::chrono::sys_days{*nextDay} > std::chrono::sys_days{today});

  const import::LongNames none;
  CheckPlanFile(import::EntriesOf(documents, today, none), parsed->entries, today);
  CheckPlanFile(import::EntriesOf(documents, *nextDay, none), parsed->entries, *nextDay);
  return 0;
}
