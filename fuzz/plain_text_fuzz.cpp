// The plain-text rendering and the message content: never fail, valid UTF-8
// out, and the content's JSON text reads back to the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "message/message_content.hpp"
#include "message/plain_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string plain = vertretungsbot::message::HtmlToPlainText(input);
  if (vertretungsbot::utf8::IsValid(input)) {
    FUZZ_CHECK(vertretungsbot::utf8::IsValid(plain));
  }

  const auto content = vertretungsbot::message::BuildMessageContent(input);
  FUZZ_CHECK(content.msgtype == "m.text");
  FUZZ_CHECK(content.format.empty() == content.formatted_body.empty());
  FUZZ_CHECK(content.formatted_body.find('\n') == std::string::npos);

  const auto parsed = vertretungsbot::json::Parse(vertretungsbot::message::ToJson(content));
  FUZZ_CHECK(parsed.has_value());
  const auto* body = vertretungsbot::json::FindMember(*parsed, "body");
  FUZZ_CHECK(body != nullptr);
  FUZZ_CHECK(body->text == vertretungsbot::utf8::Sanitize(content.body));
  const auto* formatted = vertretungsbot::json::FindMember(*parsed, "formatted_body");
  FUZZ_CHECK((formatted != nullptr) == !content.formatted_body.empty());
  return 0;
}
