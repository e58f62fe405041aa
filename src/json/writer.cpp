/*
 * Builds JSON text by appending to a single string. AppendQuoted turns arbitrary bytes into a
 * quoted JSON string, copying runs of plain ASCII whole and handling the rest one byte or one
 * UTF-8 sequence at a time. ObjectWriter sends its keys and string values through it, while Key
 * places the commas and colons. The opening brace comes from the initializer of out_, the closing
 * one from Finish, which therefore has to be the last call.
 */
#include "json/writer.hpp"

#include <utility>

#include "common/utf8.hpp"

namespace vertretungsbot::json {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, char32_t codePoint) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(codePoint >> shift) & 0xFU]);
  }
}

// Printable ASCII that stands in a string as it is.
bool IsPlain(unsigned char byte) {
  return byte >= 0x20U && byte < 0x80U && byte != '"' && byte != '\\' && byte != '<' &&
         byte != '>' && byte != '&';
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Most of a message is plain text: copy each run in one go.
    std::size_t plainEnd = pos;
    while (plainEnd < text.size() && IsPlain(static_cast<unsigned char>(text[plainEnd]))) {
      ++plainEnd;
    }
    if (plainEnd > pos) {
      out.append(text, pos, plainEnd - pos);
      pos = plainEnd;
      continue;
    }
    // The run was empty, so this byte is one that IsPlain refused: it needs an escape or starts a
    // non-ASCII sequence.
    const char c = text[pos];
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80U) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:  // "<", ">", "&" and the other control characters
          AppendUnicodeEscape(out, byte);
          break;
      }
      ++pos;
      continue;
    }
    const std::size_t length = utf8::SequenceLength(text, pos);
    // Stepping on by a single byte lets the next one be tried as a fresh start, so valid text
    // after a broken sequence survives.
    if (length == 0) {
      out += "\\ufffd";
      ++pos;
      continue;
    }
    const char32_t codePoint = utf8::DecodeAt(text, pos, length);
    // Both are line ends to some JavaScript parsers, which would cut the
    // string short if they stood raw.
    if (codePoint == 0x2028 || codePoint == 0x2029) {
      AppendUnicodeEscape(out, codePoint);
    } else {
      // Valid UTF-8 may stand raw in JSON, so code points beyond 0xFFFF need no surrogate pairs.
      out.append(text, pos, length);
    }
    pos += length;
  }
  out.push_back('"');
}

std::string Quoted(std::string_view text) {
  std::string out;
  // Exact when nothing is escaped: the text and its two quotation marks. Escapes make the string
  // grow further.
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

ObjectWriter& ObjectWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  AppendQuoted(out_, value);
  return *this;
}

ObjectWriter& ObjectWriter::StringIfNotEmpty(std::string_view key, std::string_view value) {
  // Returning before Key runs leaves first_ untouched, so a skipped member causes no stray comma.
  if (!value.empty()) {
    String(key, value);
  }
  return *this;
}

ObjectWriter& ObjectWriter::Raw(std::string_view key, std::string_view json) {
  Key(key);
  // Goes in unchecked and unescaped: the caller must pass one complete JSON value, as empty text
  // would leave the key without one.
  out_ += json;
  return *this;
}

std::string ObjectWriter::Finish() {
  out_.push_back('}');
  return std::move(out_);
}

// Starts a member; a value must follow directly. Keys are not compared, so adding one twice writes
// it twice.
void ObjectWriter::Key(std::string_view key) {
  if (!first_) {
    out_.push_back(',');
  }
  first_ = false;
  AppendQuoted(out_, key);
  out_.push_back(':');
}

}  // namespace vertretungsbot::json
