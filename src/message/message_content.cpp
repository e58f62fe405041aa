/*
 * Builds the content of a text message from HTML and writes or measures it as JSON.
 * BuildMessageContent turns line feeds into breaks, renders the plain body from the result and
 * keeps the HTML members only where the two differ. FormattedBody gives the same HTML but skips
 * the rendering when the beginning already proves a difference. ToJson and CanonicalJsonSize leave
 * out the same empty members, so they have to be changed together.
 */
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

// "<br>"s, then "<b>" and a character that is no white space (which the
// rendering trims), no "<" and no "&" (which might render as "<").
bool BeginsWithBoldText(std::string_view formatted) {
  constexpr std::string_view kBreak = "<br>";
  constexpr std::string_view kBold = "<b>";
  while (formatted.starts_with(kBreak)) {
    formatted.remove_prefix(kBreak.size());
  }
  if (!formatted.starts_with(kBold) || formatted.size() == kBold.size()) {
    return false;
  }
  // "<br><b>x" passes with "x", while "<b> x" and "<b>&lt;" fail and take the full rendering. A
  // needless false costs only time, but a wrong true would change the result of FormattedBody.
  const char first = formatted[kBold.size()];
  return std::string_view(" \t\n\r\f\v<&").find(first) == std::string_view::npos;
}

}  // namespace

std::string FormattedBody(std::string_view html) {
  std::string formatted = LineFeedsToBreaks(html);
  if (BeginsWithBoldText(formatted)) {
    return formatted;
  }
  return BuildMessageContent(html).formatted_body;
}

MessageContent BuildMessageContent(std::string_view html) {
  MessageContent content;
  content.msgtype = kTextMessageType;
  std::string formatted = LineFeedsToBreaks(html);
  if (formatted.empty()) {
    content.body = std::string(html);
    return content;
  }
  content.body = HtmlToPlainText(formatted);
  // Compared with the converted text, not with html, so "a\nb" counts as different: its body has a
  // line feed where formatted has "<br>".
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
  // A content with nothing but an empty body gives 2 for the braces, 6 for the quoted key, 1 for
  // the colon and 2 for the empty string: 11 bytes.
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
