/*
 * Builds a Matrix text message from HTML and writes it as JSON. The plain body is derived from the
 * same HTML that is sent as the formatted body.
 */
#include "content/message_content.hpp"

#include <utility>

#include "content/plain_text.hpp"
#include "json/writer.hpp"

namespace vertretungsbot::content {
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
  // Must come before the conversion to plain text, which drops line feeds outside "pre" elements.
  std::string formatted = LineFeedsToBreaks(html);
  if (formatted.empty()) {
    content.body = std::string(html);
    return content;
  }
  content.body = HtmlToPlainText(formatted);
  // If both are equal, the HTML adds nothing: "Hi" is sent as a body alone, without format or
  // formatted_body.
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

}  // namespace vertretungsbot::content
