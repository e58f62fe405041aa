// The GPU014 reader: any bytes give entries that keep the import properties
// (import_properties.hpp), or an error. The marker is planted at the start of
// field 16, the absence reason, in every line whose first 15 fields can be
// told apart without the reader: each either holds no quote, or is one
// quoted run without quotes or commas inside.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "import/formats/untis_gpu014.hpp"
#include "import_properties.hpp"

namespace {

using vertretungsbot::fuzz::kPlantedMarker;

constexpr std::size_t kReasonField = 16;

// Where field 16 of the line starts, when that is certain; npos otherwise.
std::size_t ReasonFieldStart(std::string_view line) {
  std::size_t start = 0;
  for (std::size_t field = 1; field < kReasonField; ++field) {
    const std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      return std::string_view::npos;
    }
    const std::string_view text = line.substr(start, comma - start);
    const std::size_t quotes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '"'));
    const bool wrapped =
        quotes == 2 && text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (quotes != 0 && !wrapped) {
      return std::string_view::npos;
    }
    start = comma + 1;
  }
  // Inside the quotes of a quoted reason, so that its quoting stays as it was.
  return start < line.size() && line[start] == '"' ? start + 1 : start;
}

std::string Planted(std::string_view input, bool& planted) {
  const std::string text = vertretungsbot::fuzz::WithoutMarker(input);
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string_view line = std::string_view(text).substr(start, end - start);
    const std::size_t at = ReasonFieldStart(line);
    if (at == std::string_view::npos) {
      out += line;
    } else {
      out += line.substr(0, at);
      out += kPlantedMarker;
      out += line.substr(at);
      planted = true;
    }
    if (end < text.size()) {
      out += '\n';
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bool planted = false;
  const std::string bytes = Planted(input, planted);
  const auto parsed = vertretungsbot::import::ReadUntisGpu014(bytes, {});
  if (parsed) {
    vertretungsbot::fuzz::CheckParsed(*parsed, planted);
  }
  const auto names = vertretungsbot::import::ReadUntisMasterData(input, {});
  if (names) {
    for (const auto& [shortName, longName] : *names) {
      FUZZ_CHECK(vertretungsbot::utf8::IsValid(shortName));
      FUZZ_CHECK(vertretungsbot::utf8::IsValid(longName));
    }
  }
  return 0;
}
