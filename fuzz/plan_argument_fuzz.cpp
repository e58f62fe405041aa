// Plan arguments: arbitrary text must decode or fail with a text, and every
// decoded field must be valid UTF-8; Base64 of arbitrary bytes must come back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bot/base64.hpp"
#include "bot/plan_argument.hpp"
#include "common/utf8.hpp"
#include "fuzz_check.hpp"

namespace {

std::string Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                              static_cast<unsigned char>(bytes[i + 2]));
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += kAlphabet[n & 63];
  }
  if (i + 1 == bytes.size()) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[n >> 18 & 63];
    out += kAlphabet[n >> 12 & 63];
    out += kAlphabet[n >> 6 & 63];
    out += '=';
  }
  return out;
}

void CheckDecoded(const vertretungsbot::Result<vertretungsbot::bot::Day>& day) {
  if (!day) {
    FUZZ_CHECK(!day.error().text.empty());
    return;
  }
  for (const auto& entry : *day) {
    for (const std::string* field : {&entry.Hour, &entry.Class, &entry.Representative,
                                     &entry.Teacher, &entry.Subject, &entry.Room, &entry.Note}) {
      FUZZ_CHECK(vertretungsbot::utf8::IsValid(*field));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as an argument as it stands.
  CheckDecoded(vertretungsbot::bot::Base64DecodeAndUnmarshal(input));

  // The input as the JSON document inside a well-formed argument.
  const std::string encoded = Encode(input);
  const auto bytes = vertretungsbot::bot::Base64Decode(encoded);
  FUZZ_CHECK(bytes.has_value());
  FUZZ_CHECK(*bytes == input);
  CheckDecoded(vertretungsbot::bot::Base64DecodeAndUnmarshal(encoded));
  return 0;
}
