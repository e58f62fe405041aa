// The JSON writer: any bytes give valid UTF-8 JSON with no raw "<", ">", "&"
// or control characters, and the reader reads back the same text with each
// invalid byte as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string quoted = vertretungsbot::json::Quoted(input);

  FUZZ_CHECK(vertretungsbot::utf8::IsValid(quoted));
  for (const char c : quoted) {
    FUZZ_CHECK(c != '<' && c != '>' && c != '&');
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
  }

  const auto parsed = vertretungsbot::json::Parse(quoted);
  FUZZ_CHECK(parsed.has_value());
  FUZZ_CHECK(parsed->kind == vertretungsbot::json::Kind::kString);
  FUZZ_CHECK(parsed->text == vertretungsbot::utf8::Sanitize(input));

  const std::string object =
      vertretungsbot::json::ObjectWriter().String("body", input).String(input, "x").Finish();
  const auto reread = vertretungsbot::json::Parse(object);
  FUZZ_CHECK(reread.has_value());
  FUZZ_CHECK(reread->kind == vertretungsbot::json::Kind::kObject);
  FUZZ_CHECK(reread->members.size() == 2);
  FUZZ_CHECK(reread->members[0].value.text == parsed->text);
  FUZZ_CHECK(reread->members[1].key == parsed->text);

  // Arbitrary bytes as a document: parse or fail, never crash.
  const auto any = vertretungsbot::json::Parse(input);
  FUZZ_CHECK(any.has_value() || !any.error().Text().empty());
  return 0;
}
