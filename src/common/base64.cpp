/*
 * Encodes bytes as padded Base64 and decodes it again, skipping line breaks and naming the input
 * byte where decoding fails. Decoding alternates between two paths: a fast one takes the run of
 * whole plain groups, then a slow one takes a single group that may hold line breaks, pads or a
 * fault, and hands back to the fast one. Both append to the same output and carry on from the same
 * position.
 */
#include "common/base64.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vertretungsbot {
namespace {

// Negative on purpose: the sign bit survives an OR, so DecodePlainGroups can test four characters
// with one comparison.
constexpr std::int8_t kNotInAlphabet = -1;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
  std::array<std::int8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}

constexpr std::array<std::int8_t, 256> kDecodeTable = MakeDecodeTable();

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

tl::unexpected<Error> IllegalAt(std::size_t pos) {
  return Fail("illegal base64 data at input byte " + std::to_string(pos));
}

// The mask drops the high bits that the callers' left shifts push beyond the byte.
void AppendByte(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFFU));
}

// Decodes the run of whole groups at text[pos] that hold only alphabet
// characters, the bulk of any argument, and returns where the run ends.
std::size_t DecodePlainGroups(std::string_view text, std::size_t pos, std::string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::int8_t* table = kDecodeTable.data();  // plain indexing even unoptimised
  const std::size_t size = text.size();
  // Measured first so that the output grows by exactly what the run holds.
  std::size_t end = pos;
  // Line breaks and pads are outside the alphabet too, so they end the run just as a fault does.
  // Comparing `size - end` keeps the four reads inside the text.
  while (size - end >= 4 &&
         (table[in[end]] | table[in[end + 1]] | table[in[end + 2]] | table[in[end + 3]]) >= 0) {
    end += 4;
  }
  const std::size_t outStart = out.size();
  out.resize(outStart + (end - pos) / 4 * 3);
  char* dst = out.data() + outStart;
  for (; pos < end; pos += 4) {
    // Four 6-bit values make 24 bits, hence three bytes: "TWFu" is 19, 22, 5, 46 and gives "Man".
    const auto n = static_cast<unsigned>(table[in[pos]] << 18 | table[in[pos + 1]] << 12 |
                                         table[in[pos + 2]] << 6 | table[in[pos + 3]]);
    *dst++ = static_cast<char>(n >> 16);
    *dst++ = static_cast<char>((n >> 8) & 0xFFU);
    *dst++ = static_cast<char>(n & 0xFFU);
  }
  return end;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  const auto byteAt = [&bytes](std::size_t i) -> std::uint32_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U;
  };
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = byteAt(i) << 16U | byteAt(i + 1) << 8U | byteAt(i + 2);
    const std::size_t present = bytes.size() - i;  // 1, 2, or 3 and more
    out.push_back(kAlphabet[(group >> 18U) & 0x3FU]);
    out.push_back(kAlphabet[(group >> 12U) & 0x3FU]);
    // byteAt gives zero past the end, and a pad stands for each missing byte: "M" becomes "TQ==".
    out.push_back(present > 1 ? kAlphabet[(group >> 6U) & 0x3FU] : '=');
    out.push_back(present > 2 ? kAlphabet[group & 0x3FU] : '=');
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::size_t pos = 0;
  const auto skipLineBreaks = [&] {
    while (pos < text.size() && IsLineBreak(text[pos])) {
      ++pos;
    }
  };
  for (;;) {
    pos = DecodePlainGroups(text, pos, out);
    // One group the slow way: line breaks inside it, pads, the end or a fault.
    unsigned values[4] = {0, 0, 0, 0};
    std::size_t count = 0;
    // The first character of the group, which is the position reported when the text ends before
    // the group is complete.
    std::size_t groupStart = 0;
    while (count < 4) {
      skipLineBreaks();
      if (pos == text.size()) {
        // The only good end without pads is between two groups; empty text ends here as well and
        // gives an empty result.
        if (count == 0) {
          return out;
        }
        return IllegalAt(groupStart);
      }
      if (count == 0) {
        groupStart = pos;
      }
      if (text[pos] == '=') {
        // A pad may only complete a group that already carries a byte.
        if (count < 2) {
          return IllegalAt(pos);
        }
        const std::size_t padPos = pos;
        ++pos;
        // Two characters need two pads, and line breaks may stand between them. "TQ=" fails at
        // byte 0, where the group starts, and "TQ=x" at byte 2, the first pad.
        if (count == 2) {
          skipLineBreaks();
          if (pos == text.size()) {
            return IllegalAt(groupStart);
          }
          if (text[pos] != '=') {
            return IllegalAt(padPos);
          }
          ++pos;
        }
        // Two characters carry one byte and three carry two; the bits left over in the last
        // character are not looked at.
        AppendByte(out, (values[0] << 2) | (values[1] >> 4));
        if (count == 3) {
          AppendByte(out, (values[1] << 4) | (values[2] >> 2));
        }
        skipLineBreaks();
        // Pads end the data, so only line breaks may follow them.
        if (pos < text.size()) {
          return IllegalAt(pos);
        }
        return out;
      }
      const std::int8_t value = kDecodeTable[static_cast<unsigned char>(text[pos])];
      if (value == kNotInAlphabet) {
        return IllegalAt(pos);
      }
      values[count++] = static_cast<unsigned>(value);
      ++pos;
    }
    // The group is complete, and the next round tries the fast path again. In text broken into
    // lines, the slow path thus takes just the group at each break.
    AppendByte(out, (values[0] << 2) | (values[1] >> 4));
    AppendByte(out, (values[1] << 4) | (values[2] >> 2));
    AppendByte(out, (values[2] << 6) | values[3]);
  }
}

}  // namespace vertretungsbot
