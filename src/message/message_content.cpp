#include "message/message_content.hpp"

#include <utility>

#include "json/canonical_size.hpp"
#include "json/writer.hpp"
#include "message/plain_text.hpp"

namespace vertretungsbot::message {
namespace {

constexpr std::string_view kTextMessageType = "m.text";
constexpr std::string_view kHtmlFormat = "org.matrix.custom.html";

std::string LineFeedsToBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += "<br>";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

MessageContent BuildMessageContent(std::string_view html) {
  MessageContent content;
  content.msgtype = kTextMessageType;
  std::string formatted = LineFeedsToBreaks(html);
  if (formatted.empty()) {
    content.body = std::string(html);
    return content;
  }
  content.body = HtmlToPlainText(formatted);
  if (content.body != formatted) {
    content.format = kHtmlFormat;
    content.formatted_body = std::move(formatted);
  }
  return content;
}

std::string ToJson(const MessageContent& content) {
  return json::ObjectWriter()
      .StringIfNotEmpty("msgtype", content.msgtype)
      .String("body", content.body)
      .StringIfNotEmpty("format", content.format)
      .StringIfNotEmpty("formatted_body", content.formatted_body)
      .Finish();
}

std::size_t CanonicalJsonSize(const MessageContent& content) {
  struct Member {
    std::string_view key;
    const std::string& value;
    bool present;
  };
  // In the byte order of their keys, as canonical JSON sorts them.
  const Member members[] = {
      {"body", content.body, true},
      {"format", content.format, !content.format.empty()},
      {"formatted_body", content.formatted_body, !content.formatted_body.empty()},
      {"msgtype", content.msgtype, !content.msgtype.empty()},
  };
  std::size_t size = 2;  // {}
  bool first = true;
  for (const Member& member : members) {
    if (!member.present) {
      continue;
    }
    // A comma before all but the first, the key, a colon, the value.
    size += (first ? 0 : 1) + json::CanonicalStringSize(member.key) + 1 +
            json::CanonicalStringSize(member.value);
    first = false;
  }
  return size;
}

}  // namespace vertretungsbot::message
