/*
 * Checks the escaping of characters that the HTML parser would replace, from three sides. A table
 * fixes the exact text for chosen inputs and takes it back to the input; a sweep over each class
 * of escaped characters shows that no two share a payload; a last table gives the unescaping text
 * with incomplete or ambiguous pairs. The expected values are spelled out as code points, so a
 * change in the index layout fails here even if both directions still agree with each other.
 */
#include "html/parser_escape.hpp"

#include <gtest/gtest.h>

#include <ios>
#include <set>
#include <string>
#include <vector>

#include "common/utf8.hpp"

namespace vertretungsbot::html {
namespace {

// U+10FFFD is the escape; the payload behind it is U+10FF00 plus an index.
constexpr char kEscape[] = "\U0010FFFD";

// In kEscapeCases `want` is the escaped text, in the unescape test the restored text. The texts
// are std::string so that one can hold a NUL, given with an explicit length.
struct Case {
  const char* name;
  std::string input;
  std::string want;
};

// What the parser is given for each input.
const std::vector<Case> kEscapeCases = {
    {"ordinary text", "a <b>\u00e4\u2705\U0001F600</b>", "a <b>\u00e4\u2705\U0001F600</b>"},
    {"tab, line feed, form feed, carriage return, NUL", std::string("\t\n\f\r\0", 5),
     std::string("\t\n\f\r\0", 5)},
    {"C0 controls", "\x01\x08\x0b\x0e\x1f",
     "\U0010FFFD\U0010FF01\U0010FFFD\U0010FF08\U0010FFFD\U0010FF0B\U0010FFFD\U0010FF0E"
     "\U0010FFFD\U0010FF1F"},
    {"delete", "\x7f", "\U0010FFFD\U0010FF7F"},
    {"C1 controls", "\u0080\u009f", "\U0010FFFD\U0010FF80\U0010FFFD\U0010FF9F"},
    {"no-break space after C1", "\u00a0", "\u00a0"},
    {"U+FDD0 to U+FDEF", "\ufdd0\ufdef", "\U0010FFFD\U0010FFA0\U0010FFFD\U0010FFBF"},
    {"around U+FDD0 to U+FDEF", "\ufdcf\ufdf0", "\ufdcf\ufdf0"},
    {"end of plane 0", "\ufffe\uffff", "\U0010FFFD\U0010FFC0\U0010FFFD\U0010FFC1"},
    {"end of plane 1", "\U0001FFFE\U0001FFFF", "\U0010FFFD\U0010FFC2\U0010FFFD\U0010FFC3"},
    {"end of plane 16", "\U0010FFFE\U0010FFFF", "\U0010FFFD\U0010FFE0\U0010FFFD\U0010FFE1"},
    {"just before a plane's end", "\ufffd\U0001FFFD", "\ufffd\U0001FFFD"},
    {"the escape itself", "\U0010FFFD", "\U0010FFFD\U0010FFFD"},
    {"payload characters on their own", "\U0010FF01\U0010FFE1", "\U0010FF01\U0010FFE1"},
    {"broken UTF-8", "\xff\xe2\x9c\xed\xa0\x80\xc0\x80\xf4\x90\x80\x80",
     "\xff\xe2\x9c\xed\xa0\x80\xc0\x80\xf4\x90\x80\x80"},
    {"inside markup", "a\x01<b title=\"\ufffe\">\U0010FFFD</b>",
     "a\U0010FFFD\U0010FF01<b title=\"\U0010FFFD\U0010FFC0\">\U0010FFFD\U0010FFFD</b>"},
};

TEST(ParserEscape, EscapesExactlyAndRoundTrips) {
  for (const Case& c : kEscapeCases) {
    SCOPED_TRACE(c.name);
    bool escapedAny = false;
    EXPECT_EQ(EscapeForParser(c.input, escapedAny), c.want);
    // An escape always lengthens the text, so the flag must be true exactly where input and output
    // differ.
    EXPECT_EQ(escapedAny, c.want != c.input);
    // Unchanged inputs take this way back too: lone payload characters and broken UTF-8 must not
    // be read as escapes.
    EXPECT_EQ(UnescapeParsed(c.want), c.input);
  }
  // The flag is only ever raised: starting from true, a text without escapes must not reset it, so
  // one flag can gather the result of several calls.
  bool escapedAny = true;
  EscapeForParser("a", escapedAny);
  EXPECT_TRUE(escapedAny);
}

std::string Utf8(char32_t codePoint) {
  std::string text;
  utf8::AppendCodePoint(text, codePoint);
  return text;
}

// Every character of every class gets a payload of its own, one that needs no
// escape itself, and reads back as that character.
TEST(ParserEscape, EveryEscapedCharacterHasItsOwnPayload) {
  // The classes are listed from their own ranges, not from the escaping code: 60 controls, 32
  // noncharacters of the block and 34 at the plane ends, 126 in all.
  std::vector<char32_t> characters;
  for (char32_t c = 0x01; c <= 0x9F; ++c) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && (c < 0x20 || c >= 0x7F)) {
      characters.push_back(c);
    }
  }
  for (char32_t c = 0xFDD0; c <= 0xFDEF; ++c) {
    characters.push_back(c);
  }
  // Plane 1, for example, adds U+1FFFE and U+1FFFF.
  for (char32_t plane = 0; plane <= 16; ++plane) {
    characters.push_back(plane * 0x10000 + 0xFFFE);
    characters.push_back(plane * 0x10000 + 0xFFFF);
  }

  std::set<std::string> payloads;
  for (const char32_t c : characters) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
    bool escapedAny = false;
    const std::string escaped = EscapeForParser(Utf8(c), escapedAny);
    // Two four-byte sequences. The test stops here on any other size, since the substr calls below
    // rely on it.
    ASSERT_EQ(escaped.size(), 8U);
    EXPECT_EQ(escaped.substr(0, 4), kEscape);
    const std::string payload = escaped.substr(4);
    // A payload equal to the escape would read back as the escape itself.
    EXPECT_NE(payload, kEscape);
    bool payloadEscaped = false;
    // Passing the payload through once more proves that it is in none of the replaced classes.
    EXPECT_EQ(EscapeForParser(payload, payloadEscaped), payload);
    EXPECT_FALSE(payloadEscaped);
    // insert reports false for a payload that an earlier character already has.
    EXPECT_TRUE(payloads.insert(payload).second);
    EXPECT_EQ(UnescapeParsed(escaped), Utf8(c));
  }
}

TEST(ParserEscape, UnescapeKeepsWhatIsNoEscape) {
  // The last valid payload is U+10FFE1, as the 226 indices run from 0 to 0xE1; U+10FFE2 therefore
  // stays as it is. Of three escapes in a row the first two become one, and the third, left
  // without a partner, is kept.
  const std::vector<Case> cases = {
      {"escape at the end", "a\U0010FFFD", "a\U0010FFFD"},
      {"escape before ordinary text", "\U0010FFFDx", "\U0010FFFDx"},
      {"escape before the payload range", "\U0010FFFD\U0010FEFF", "\U0010FFFD\U0010FEFF"},
      {"escape after the payload range", "\U0010FFFD\U0010FFE2", "\U0010FFFD\U0010FFE2"},
      {"escape before broken UTF-8", "\U0010FFFD\xf4\x8f\xbc", "\U0010FFFD\xf4\x8f\xbc"},
      {"payload without escape", "\U0010FF01", "\U0010FF01"},
      // Pairs are read from the left: the first two escapes stand for one.
      {"three escapes and a payload", "\U0010FFFD\U0010FFFD\U0010FFFD\U0010FF01", "\U0010FFFD\x01"},
      {"three escapes", "\U0010FFFD\U0010FFFD\U0010FFFD", "\U0010FFFD\U0010FFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnescapeParsed(c.input), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::html
