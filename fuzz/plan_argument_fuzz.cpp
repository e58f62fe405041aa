// Plan arguments: arbitrary text must decode or fail with a text, and every
// decoded field must be valid UTF-8; Base64 of arbitrary bytes must come back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/base64.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "plan/plan_argument.hpp"

namespace {

void CheckDecoded(const vertretungsbot::Result<vertretungsbot::plan::Day>& day) {
  if (!day) {
    FUZZ_CHECK(!day.error().Text().empty());
    return;
  }
  for (const auto& entry : *day) {
    for (const auto& field : vertretungsbot::plan::kRepresentationFields) {
      FUZZ_CHECK(vertretungsbot::utf8::IsValid(entry.*(field.member)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as an argument as it stands.
  CheckDecoded(vertretungsbot::plan::Base64DecodeAndUnmarshal(input));

  // The input as the JSON document inside a well-formed argument.
  const std::string encoded = vertretungsbot::Base64Encode(input);
  const auto bytes = vertretungsbot::Base64Decode(encoded);
  FUZZ_CHECK(bytes.has_value());
  FUZZ_CHECK(*bytes == input);
  CheckDecoded(vertretungsbot::plan::Base64DecodeAndUnmarshal(encoded));
  return 0;
}
