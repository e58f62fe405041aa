/*
 * Checks plan bytes for posting: the mark goes first, then the encoding is checked, then the JSON
 * and its entries. The order matters, as LineAndColumn steps through the text by UTF-8 characters.
 * Byte offsets in messages count the dropped mark, while line and column do not.
 */
#include "post_plan/plan_text.hpp"

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "common/utf8.hpp"
#include "import/text_encoding.hpp"
#include "plan/entry_json.hpp"

namespace vertretungsbot::post_plan {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
std::string Hex(unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02x", static_cast<unsigned>(byte));
  return buffer;
}

std::string NotUtf8(std::string_view path, std::string_view text, std::size_t offset,
                    std::size_t fileOffset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  std::string message = "plan file " + std::string(path) + " is not UTF-8: invalid byte " +
                        Hex(byte) + " at offset " + std::to_string(fileOffset);
  // Tested before Windows-1252, in which 0xFF and 0xFE are letters too, so such a file could
  // otherwise get the wrong hint.
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") {
    message += "; it looks like UTF-16 (it starts with that byte order mark): save it as UTF-8";
  } else if (import::FromWindows1252(text)) {
    // The whole text converts, so this single byte does as well.
    const Result<std::string> character = import::FromWindows1252(text.substr(offset, 1));
    char codePoint[16];
    std::snprintf(
        codePoint, sizeof codePoint, "U+%04X",
        static_cast<unsigned>(utf8::DecodeAt(*character, 0, utf8::SequenceLength(*character, 0))));
    message += "; it looks like Windows-1252, where " + Hex(byte) + " is \"" + *character + "\" (" +
               codePoint + "): save it as UTF-8";
  }
  return message;
}

// Line and column (both from 1, the column in characters) of `offset`.
std::string LineAndColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  std::size_t column = 1;
  // The two bytes of an ü count as one column. A length of 0 still moves on by one, or the loop
  // would not end.
  for (std::size_t i = lineStart; i < offset;) {
    const std::size_t length = utf8::SequenceLength(text, i);
    i += length == 0 ? 1 : length;
    ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

Result<std::string> CheckPlanText(std::string_view path, std::string bytes) {
  std::size_t dropped = 0;
  if (std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.erase(0, kByteOrderMark.size());
    // Added back to the offset reported: an invalid byte at 11 after the mark is at 14 in the
    // file.
    dropped = kByteOrderMark.size();
  }
  if (const std::size_t invalid = utf8::FirstInvalid(bytes); invalid != std::string::npos) {
    return Fail(NotUtf8(path, bytes, invalid, invalid + dropped));
  }
  std::size_t failedAt = 0;
  // An error means invalid JSON at `failedAt`; a value holding a text means an entry without known
  // keys; an empty optional means that the plan passes.
  const Result<std::optional<std::string>> keyless = plan::EntryWithoutKeys(bytes, failedAt);
  if (!keyless) {
    return Fail("plan file " + std::string(path) + " is not valid JSON: " +
                LineAndColumn(bytes, failedAt) + ": " + keyless.error().Text());
  }
  if (*keyless) {
    return Fail("plan file " + std::string(path) + ": " + **keyless);
  }
  return bytes;
}

}  // namespace vertretungsbot::post_plan
