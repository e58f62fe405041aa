// The mobile XML reader: any bytes give entries that keep the import
// properties (import_properties.hpp), or an error. The marker is planted
// after every "<ZiZeile>" start tag: a day message is personal data and no
// entry. Only a CDATA section can hold such a tag as text, so a file with one
// is left as it is.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "import/formats/indiware_mobil.hpp"
#include "import_properties.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string bytes = vertretungsbot::fuzz::WithoutMarker(input);
  bool planted = false;
  if (bytes.find("<![CDATA[") == std::string::npos) {
    constexpr std::string_view kTag = "<ZiZeile>";
    for (std::size_t pos = bytes.find(kTag); pos != std::string::npos;
         pos = bytes.find(kTag, pos + kTag.size() + vertretungsbot::fuzz::kPlantedMarker.size())) {
      bytes.insert(pos + kTag.size(), vertretungsbot::fuzz::kPlantedMarker);
      planted = true;
    }
  }
  const auto parsed = vertretungsbot::import::ReadIndiwareMobil(bytes, {});
  if (parsed) {
    vertretungsbot::fuzz::CheckParsed(*parsed, planted);
  }
  return 0;
}
