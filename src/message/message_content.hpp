#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vertretungsbot::message {

// The type of the event that carries a MessageContent: what a run sends, and
// what --check asks the room's power levels about.
inline constexpr std::string_view kMessageEventType = "m.room.message";

// The content of the "m.room.message" event; fields named after their keys.
struct MessageContent {
  std::string msgtype;
  std::string body;
  std::string format;
  std::string formatted_body;
};

// HTML message text to content: line feeds become <br>, the body is the
// plain-text rendering. Never fails.
MessageContent BuildMessageContent(std::string_view html);

// The formatted_body of BuildMessageContent(html), without rendering the
// plain text where that cannot be the same as the HTML: for a text that
// begins (after any line breaks) with bold text, as every plan message does,
// whose plain rendering then begins with "**" or that text, never with "<".
// For comparing with a message posted before, which a run does in every
// room it finds unchanged.
std::string FormattedBody(std::string_view html);

// The compact JSON text of the content: "msgtype" (when not empty), "body",
// then "format" and "formatted_body" when not empty.
std::string ToJson(const MessageContent& content);

// The bytes of the content as canonical JSON, the form in which a homeserver
// measures an event against its size limit: the members of ToJson with their
// keys sorted, no white space, strings by json::CanonicalStringSize.
std::size_t CanonicalJsonSize(const MessageContent& content);

}  // namespace vertretungsbot::message
