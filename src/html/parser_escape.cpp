#include "html/parser_escape.hpp"

#include <cstddef>
#include <optional>

#include "common/utf8.hpp"

namespace vertretungsbot::html {
namespace {

// A character that the parser would replace stands as kEscape followed by
// kPayloadBase + its index; kEscape itself stands as two kEscape.
constexpr char32_t kEscape = 0x10FFFD;
constexpr char32_t kPayloadBase = 0x10FF00;
// Escape and payload lie in plane 16: one four-byte UTF-8 sequence each.
constexpr std::size_t kSequenceLength = 4;
constexpr std::size_t kEscapedLength = 2 * kSequenceLength;

// The indices fall into three ranges, one after the other. Controls are their
// own index, so the first range covers every code point up to the end of C1.
constexpr char32_t kLastControl = 0x9F;
constexpr char32_t kControlIndexCount = kLastControl + 1;
// Then the 32 noncharacters of the Arabic Presentation Forms-A block.
constexpr char32_t kFirstBlockNoncharacter = 0xFDD0;
constexpr char32_t kBlockNoncharacterCount = 32;
constexpr char32_t kBlockNoncharacterIndexBase = kControlIndexCount;
// Then the last two code points of each plane, plane by plane.
constexpr char32_t kPlaneSize = 0x10000;
constexpr char32_t kPlaneCount = 17;
constexpr char32_t kFirstPlaneEnd = kPlaneSize - 2;
constexpr char32_t kPlaneEndIndexBase = kBlockNoncharacterIndexBase + kBlockNoncharacterCount;
constexpr char32_t kIndexCount = kPlaneEndIndexBase + 2 * kPlaneCount;

static_assert(kFirstBlockNoncharacter + kBlockNoncharacterCount - 1 == 0xFDEF);
static_assert(kPlaneCount * kPlaneSize - 1 == 0x10FFFF, "the planes cover all of Unicode");
// A payload must never read as the escape, nor be replaced by the parser.
static_assert(kPayloadBase >= 0x100000 && kPayloadBase + kIndexCount <= kEscape,
              "payloads are private-use characters of plane 16 below the escape");

// The index of a character that the parser replaces: a control other than
// tab, line feed, form feed and carriage return (NUL it handles right), or a
// noncharacter.
std::optional<char32_t> IndexOf(char32_t c) {
  if ((c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) ||
      (c >= 0x7F && c <= kLastControl)) {
    return c;
  }
  if (c >= kFirstBlockNoncharacter && c < kFirstBlockNoncharacter + kBlockNoncharacterCount) {
    return kBlockNoncharacterIndexBase + (c - kFirstBlockNoncharacter);
  }
  if (c % kPlaneSize >= kFirstPlaneEnd) {
    return kPlaneEndIndexBase + 2 * (c / kPlaneSize) + (c % kPlaneSize - kFirstPlaneEnd);
  }
  return std::nullopt;
}

char32_t CharacterOf(char32_t index) {
  if (index < kBlockNoncharacterIndexBase) {
    return index;
  }
  if (index < kPlaneEndIndexBase) {
    return kFirstBlockNoncharacter + (index - kBlockNoncharacterIndexBase);
  }
  const char32_t offset = index - kPlaneEndIndexBase;
  return (offset / 2) * kPlaneSize + kFirstPlaneEnd + offset % 2;
}

// What follows kEscape for `c`, or nothing when `c` goes through as it is.
std::optional<char32_t> PayloadOf(char32_t c) {
  if (c == kEscape) {
    return kEscape;
  }
  if (const std::optional<char32_t> index = IndexOf(c)) {
    return kPayloadBase + *index;
  }
  return std::nullopt;
}

// The end of the run of ASCII characters from `pos` that need no escape.
std::size_t PlainAsciiEnd(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80 || IndexOf(byte)) {
      break;
    }
    ++pos;
  }
  return pos;
}

std::optional<char32_t> FourByteCodePointAt(std::string_view text, std::size_t pos) {
  if (utf8::SequenceLength(text, pos) != kSequenceLength) {
    return std::nullopt;
  }
  return utf8::DecodeAt(text, pos, kSequenceLength);
}

// The character that the escape at text[pos] stands for, or nothing when
// none starts there.
std::optional<char32_t> EscapedCharacterAt(std::string_view text, std::size_t pos) {
  if (FourByteCodePointAt(text, pos) != kEscape) {
    return std::nullopt;
  }
  const std::optional<char32_t> payload = FourByteCodePointAt(text, pos + kSequenceLength);
  if (payload == kEscape) {
    return kEscape;
  }
  if (payload && *payload >= kPayloadBase && *payload < kPayloadBase + kIndexCount) {
    return CharacterOf(*payload - kPayloadBase);
  }
  return std::nullopt;
}

}  // namespace

std::string EscapeForParser(std::string_view html, bool& escapedAny) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t pos = 0; pos < html.size();) {
    // Runs of ASCII that needs no escape, nearly all of a message, go in whole.
    const std::size_t plainEnd = PlainAsciiEnd(html, pos);
    if (plainEnd > pos) {
      out.append(html.substr(pos, plainEnd - pos));
      pos = plainEnd;
      continue;
    }
    const std::size_t length = utf8::SequenceLength(html, pos);
    if (length == 0) {
      out += html[pos++];  // broken UTF-8 the parser replaces as it should
      continue;
    }
    if (const std::optional<char32_t> payload = PayloadOf(utf8::DecodeAt(html, pos, length))) {
      utf8::AppendCodePoint(out, kEscape);
      utf8::AppendCodePoint(out, *payload);
      escapedAny = true;
    } else {
      out.append(html.substr(pos, length));
    }
    pos += length;
  }
  return out;
}

std::string UnescapeParsed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (const std::optional<char32_t> c = EscapedCharacterAt(text, pos)) {
      utf8::AppendCodePoint(out, *c);
      pos += kEscapedLength;
      continue;
    }
    const std::size_t length = utf8::SequenceLength(text, pos);
    const std::size_t step = length == 0 ? 1 : length;
    out.append(text.substr(pos, step));
    pos += step;
  }
  return out;
}

}  // namespace vertretungsbot::html
