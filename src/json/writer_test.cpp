/*
 * Pins the exact text the JSON writer produces. A table of inputs runs through Quoted, a second
 * test shows that AppendQuoted extends its target, and a third chains ObjectWriter calls and
 * compares the finished object.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::json {
namespace {

TEST(JsonWriterTest, QuotedEscapesExactly) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, so that the control character case can carry a NUL
    // byte, with its length given explicitly.
    std::string input;
    std::string want;
  };
  // In the invalid byte case, E2 9C opens a three-byte sequence that "z" breaks off: two
  // replacements, "z" kept, then one more for FF. ED A0 80 would decode to the surrogate U+D800,
  // which UTF-8 forbids, so each of its bytes is replaced.
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"line breaks and tab", "\n\r\t", R"("\n\r\t")"},
      {"markup characters", "<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"other control characters", std::string("\x00\x01\x08\x0c\x1f", 5),
       R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"delete and solidus unescaped", "\x7f/", "\"\x7f/\""},
      {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
      {"non-ASCII unescaped", "\xc3\xa4\xe2\x9c\x85\xf0\x9f\x98\x80",
       "\"\xc3\xa4\xe2\x9c\x85\xf0\x9f\x98\x80\""},
      {"each invalid byte", "a\xe2\x9cz\xff", R"("a\ufffd\ufffdz\ufffd")"},
      {"surrogate bytes", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const Case& c : cases) {
    // Names the table entry in a failure message; EXPECT_EQ lets the remaining entries run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Quoted(c.input), c.want);
  }
}

TEST(JsonWriterTest, AppendQuotedKeepsWhatIsThere) {
  std::string out = "[";
  AppendQuoted(out, "x");
  EXPECT_EQ(out, R"(["x")");
}

TEST(JsonWriterTest, ObjectWriterIsCompactAndOrdered) {
  EXPECT_EQ(ObjectWriter().Finish(), "{}");
  // An empty value stays with String ("body") but drops the member with StringIfNotEmpty
  // ("format"). The Raw value keeps its quotation marks unescaped, whereas the key k"ey is escaped
  // like a value.
  const std::string json = ObjectWriter()
                               .String("msgtype", "m.text")
                               .String("body", "")
                               .StringIfNotEmpty("format", "")
                               .StringIfNotEmpty("formatted_body", "<b>")
                               .Raw("n", R"({"a":[1]})")
                               .String("k\"ey", "v")
                               .Finish();
  EXPECT_EQ(json, R"({"msgtype":"m.text","body":"","formatted_body":"\u003cb\u003e",)"
                  R"("n":{"a":[1]},"k\"ey":"v"})");
}

}  // namespace
}  // namespace vertretungsbot::json
