// A page of the room's messages, against what the JSON reader makes of the
// same body: a decoded page is an object whose "chunk" holds as many events
// as the array does, each with its listed strings, its time, the content's
// two texts where they are strings and "redacted" exactly when "unsigned"
// names a redaction; a refused one is no JSON (with the reader's text), null,
// or has a member of another kind somewhere. Every decoded text is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/utf8.hpp"
#include "fuzz_check.hpp"
#include "json/reader.hpp"
#include "listed_member.hpp"
#include "matrix/responses.hpp"

namespace matrix = vertretungsbot::matrix;
namespace json = vertretungsbot::json;
namespace utf8 = vertretungsbot::utf8;
using json::Kind;
using vertretungsbot::fuzz::Listed;

namespace {

// The string that a listed string member decodes to, "" when missing or null.
std::string Text(const json::Value& object, std::string_view key) {
  const json::Value* member = Listed(object, key);
  return member != nullptr ? member->text : std::string();
}

// Whether the content member `key` is a string: only then does it count.
std::string ContentText(const json::Value& event, std::string_view key) {
  const json::Value* content = Listed(event, "content");
  if (content == nullptr || content->kind != Kind::kObject) {
    return {};
  }
  const json::Value* member = json::FindMember(*content, key);
  return member != nullptr && member->kind == Kind::kString ? member->text : std::string();
}

void CheckEvent(const json::Value& item, const matrix::RoomEvent& event) {
  FUZZ_CHECK(item.kind == Kind::kObject);
  for (auto [key, text] : {std::pair{"event_id", &event.event_id}, std::pair{"type", &event.type},
                           std::pair{"sender", &event.sender}}) {
    const json::Value* member = Listed(item, key);
    FUZZ_CHECK(member == nullptr || member->kind == Kind::kString);
    FUZZ_CHECK(*text == Text(item, key) && utf8::IsValid(*text));
  }
  const json::Value* ts = Listed(item, "origin_server_ts");
  FUZZ_CHECK(ts == nullptr ? event.origin_server_ts == 0 : ts->kind == Kind::kNumber);
  if (ts != nullptr) {
    FUZZ_CHECK(std::to_string(event.origin_server_ts) == ts->text ||
               (ts->text == "-0" && event.origin_server_ts == 0));
  }
  FUZZ_CHECK(event.body == ContentText(item, "body") && utf8::IsValid(event.body));
  FUZZ_CHECK(event.formatted_body == ContentText(item, "formatted_body") &&
             utf8::IsValid(event.formatted_body));
  const json::Value* unsignedData = Listed(item, "unsigned");
  FUZZ_CHECK(unsignedData == nullptr || unsignedData->kind == Kind::kObject);
  const bool named =
      unsignedData != nullptr && (Listed(*unsignedData, "redacted_by") != nullptr ||
                                  Listed(*unsignedData, "redacted_because") != nullptr);
  FUZZ_CHECK(event.redacted == named);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto parsed = json::Parse(body);
  const auto page = matrix::DecodeMessagesPage(body);
  if (!parsed) {
    FUZZ_CHECK(!page && page.error().Text() == parsed.error().Text());
    return 0;
  }
  if (!page) {
    // Refused for its shape, never for its syntax.
    FUZZ_CHECK(page.error().Text() == "messages response is null" ||
               page.error().Text().starts_with("json: cannot unmarshal "));
    FUZZ_CHECK(parsed->kind != Kind::kNull || page.error().Text() == "messages response is null");
    return 0;
  }
  FUZZ_CHECK(parsed->kind == Kind::kObject);
  const json::Value* chunk = Listed(*parsed, "chunk");
  FUZZ_CHECK(chunk == nullptr ? page->chunk.empty() : chunk->kind == Kind::kArray);
  if (chunk != nullptr) {
    FUZZ_CHECK(chunk->items.size() == page->chunk.size());
    for (std::size_t i = 0; i < page->chunk.size(); ++i) {
      CheckEvent(chunk->items[i], page->chunk[i]);
    }
  }
  const json::Value* end = Listed(*parsed, "end");
  FUZZ_CHECK(end == nullptr ? !page->end : end->kind == Kind::kString && page->end == end->text);
  return 0;
}
