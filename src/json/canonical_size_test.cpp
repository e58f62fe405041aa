/*
 * Checks CanonicalStringSize against canonical forms written out by hand. The function returns
 * only a number, so each row holds the full expected text and the test compares with its length,
 * which keeps the rows readable and spares counting bytes.
 */
#include "json/canonical_size.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::json {
namespace {

// Each case's canonical form as the homeserver writes it (compact, not
// ASCII-only): the size must be its length, byte for byte.
TEST(CanonicalStringSizeTest, IsTheLengthOfTheCanonicalForm) {
  const std::string kReplacement = "\xef\xbf\xbd";
  struct Case {
    const char* name;
    std::string input;
    std::string canonical;
  };
  // The quotation marks belong to the count, so the empty text gives 2. In the row "each invalid
  // byte", "a" and "z" count 1 each, the three stray bytes 3 each, and the marks bring it to 13.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain ASCII", "Raum B 2.14", R"("Raum B 2.14")"},
      {"markup stays as it is", "<b>&amp;</b>", R"("<b>&amp;</b>")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other control characters", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"delete and solidus", "\x7f/", "\"\x7f/\""},
      {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\""},
      {"two, three and four bytes", "\xc3\xa4\xe2\x9a\xa0\xef\xb8\x8f\xf0\x9f\x98\x80",
       "\"\xc3\xa4\xe2\x9a\xa0\xef\xb8\x8f\xf0\x9f\x98\x80\""},
      {"each invalid byte", "a\xe2\x9cz\xff",
       "\"a" + kReplacement + kReplacement + "z" + kReplacement + "\""},
      {"surrogate bytes", "\xed\xa0\x80", "\"" + kReplacement + kReplacement + kReplacement + "\""},
      {"overlong form", "\xc0\xaf", "\"" + kReplacement + kReplacement + "\""},
      {"sequence cut at the end", "x\xf0\x9f\x98",
       "\"x" + kReplacement + kReplacement + kReplacement + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanonicalStringSize(c.input), c.canonical.size());
  }
}

}  // namespace
}  // namespace vertretungsbot::json
