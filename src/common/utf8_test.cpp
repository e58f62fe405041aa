/*
 * Tests the UTF-8 functions at the edges of what is well formed and against one another. Code
 * points go out through AppendCodePoint and come back through SequenceLength and DecodeAt, and
 * Sanitize, IsValid and FirstInvalid have to agree about each sample text.
 */
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::utf8 {
namespace {

TEST(Utf8Test, SequenceLengthAcceptsOnlyWellFormedSequences) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t want;
  };
  // Several rows sit on either side of a limit: ED 9F BF is U+D7FF and accepted, ED A0 80 would be
  // U+D800 and is not.
  const Case cases[] = {
      {"ascii", "a", 1},
      {"two bytes", "\xc3\xa4", 2},
      {"three bytes", "\xe2\x9c\x85", 3},
      {"four bytes", "\xf0\x9f\x98\x80", 4},
      {"highest code point", "\xf4\x8f\xbf\xbf", 4},
      {"lone continuation", "\x80", 0},
      {"overlong two bytes", "\xc0\xaf", 0},
      {"overlong c1", "\xc1\xbf", 0},
      {"overlong three bytes", "\xe0\x9f\xbf", 0},
      {"surrogate", "\xed\xa0\x80", 0},
      {"last before surrogates", "\xed\x9f\xbf", 3},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf", 0},
      {"above U+10FFFF", "\xf4\x90\x80\x80", 0},
      {"lead f5", "\xf5\x80\x80\x80", 0},
      {"truncated", "\xe2\x9c", 0},
      {"bad third byte", "\xe2\x9c\x41", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SequenceLength(c.input, 0), c.want);
  }
}

TEST(Utf8Test, AppendAndDecodeRoundTrip) {
  // Includes the code points where the length changes: U+07FF is the last in two bytes and U+0800
  // the first in three, and U+FFFF and U+10000 part three from four.
  for (char32_t codePoint : {U'\u0000', U'a', U'\u00e4', U'\u07ff', U'\u0800', U'\u2705', U'\uffff',
                             U'\U00010000', U'\U0010ffff'}) {
    SCOPED_TRACE(static_cast<unsigned>(codePoint));
    std::string text;
    AppendCodePoint(text, codePoint);
    const std::size_t length = SequenceLength(text, 0);
    // Comparing with the whole size also shows that nothing was appended beyond the one sequence.
    ASSERT_EQ(length, text.size());
    EXPECT_EQ(DecodeAt(text, 0, length), codePoint);
  }
}

TEST(Utf8Test, AppendCodePointReplacesWhatHasNoUtf8Form) {
  std::string text;
  // A surrogate and the first value past U+10FFFF. Each becomes EF BF BD, so six bytes are
  // expected.
  AppendCodePoint(text, 0xD800);
  AppendCodePoint(text, 0x110000);
  EXPECT_EQ(text, "\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(Utf8Test, SanitizeReplacesEachInvalidByte) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
    std::size_t firstInvalid;
  };
  constexpr std::size_t kNone = std::string_view::npos;
  const std::string r = "\xef\xbf\xbd";
  // A \x escape takes in every hexadecimal digit that follows it. The letters right after one
  // here, z and y, are none; an a to f in their place would change the byte.
  const Case cases[] = {
      {"valid text unchanged", "a\xc3\xa4\xe2\x9c\x85", "a\xc3\xa4\xe2\x9c\x85", kNone},
      {"truncated sequence gives one per byte", "\xe2\x9cz", r + r + "z", 0},
      {"surrogate bytes", "\xed\xa0\x80", r + r + r, 0},
      {"stray bytes between text", "x\xffy\xfe", "x" + r + "y" + r, 1},
      {"replacement character itself stays", r, r, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sanitize(c.input), c.want);
    // A text is valid exactly when sanitising leaves it unchanged, which also holds for one that
    // already contains U+FFFD.
    EXPECT_EQ(IsValid(c.input), c.input == c.want);
    EXPECT_EQ(FirstInvalid(c.input), c.firstInvalid);
  }
}

}  // namespace
}  // namespace vertretungsbot::utf8
