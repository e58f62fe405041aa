/*
 * Checks the JSON parser from both sides: the tree built by Parse(text), and the errors and
 * offsets reported by the overload that takes a handler. Most tests are tables whose rows run
 * under SCOPED_TRACE, so a failure names its row. Syntax errors are compared word for word and go
 * through both overloads, which must agree. The last tests cover the depth limit, with Nested
 * building the input, and the texts for type mismatches.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vertretungsbot::json {
namespace {

// Drops what it is handed, so that the positioned Parse can be tested for its error and offset
// alone, without a tree.
class IgnoringHandler final : public Handler {
 public:
  void Scalar(Kind /*kind*/, bool /*boolean*/, std::string& /*text*/) override {}
  void BeginContainer(Kind /*kind*/) override {}
  void Key(std::string& /*key*/) override {}
  void EndContainer() override {}
};

TEST(JsonReaderTest, ParsesEveryKindIntoTheTree) {
  // The input starts with all four white space characters that the parser skips, and names "s"
  // twice to show that duplicates stay in the tree.
  const Result<Value> parsed = Parse(
      " \t\r\n{\"s\":\"x\",\"n\":-0.5e+10,\"t\":true,\"f\":false,\"z\":null,"
      "\"a\":[1,[],{}],\"s\":\"y\"} \n");
  ASSERT_TRUE(parsed) << parsed.error().Text();
  const Value& root = *parsed;
  ASSERT_EQ(root.kind, Kind::kObject);
  // Seven members, not six: the second "s" is kept as an entry of its own.
  ASSERT_EQ(root.members.size(), 7u);
  EXPECT_EQ(root.members[0].key, "s");
  EXPECT_EQ(root.members[0].value.text, "x");
  EXPECT_EQ(root.members[1].value.kind, Kind::kNumber);
  EXPECT_EQ(root.members[1].value.text, "-0.5e+10");
  EXPECT_EQ(root.members[2].value.kind, Kind::kBool);
  EXPECT_TRUE(root.members[2].value.boolean);
  EXPECT_EQ(root.members[3].value.kind, Kind::kBool);
  EXPECT_FALSE(root.members[3].value.boolean);
  EXPECT_EQ(root.members[4].value.kind, Kind::kNull);
  const Value& array = root.members[5].value;
  ASSERT_EQ(array.kind, Kind::kArray);
  ASSERT_EQ(array.items.size(), 3u);
  EXPECT_EQ(array.items[0].text, "1");
  EXPECT_EQ(array.items[1].kind, Kind::kArray);
  EXPECT_TRUE(array.items[1].items.empty());
  EXPECT_EQ(array.items[2].kind, Kind::kObject);

  // FindMember walks all members and keeps the last match, so "y" wins over "x". Keys are compared
  // exactly, so "S" finds nothing.
  const Value* last = FindMember(root, "s");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->text, "y");
  EXPECT_EQ(FindMember(root, "S"), nullptr);
  // An array has no members, so the lookup ends in nullptr without a check of the kind.
  EXPECT_EQ(FindMember(array, "s"), nullptr);
}

TEST(JsonReaderTest, ParsesScalarsAtTopLevel) {
  struct Case {
    const char* name;
    std::string input;
    Kind kind;
    std::string text;
  };
  // Numbers are expected as written, "-12E-3" included, because the parser keeps the literal and
  // converts nothing.
  const Case cases[] = {
      {"zero", "0", Kind::kNumber, "0"},
      {"negative exponent", "-12E-3", Kind::kNumber, "-12E-3"},
      {"fraction", "10.25", Kind::kNumber, "10.25"},
      {"string", R"("a")", Kind::kString, "a"},
      {"null with blanks", " null ", Kind::kNull, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Value> parsed = Parse(c.input);
    ASSERT_TRUE(parsed) << parsed.error().Text();
    EXPECT_EQ(parsed->kind, c.kind);
    EXPECT_EQ(parsed->text, c.text);
  }
}

TEST(JsonReaderTest, ResolvesStringEscapesAndRepairsUtf8) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // U+FFFD in UTF-8, three bytes, expected once for each stray byte or lone surrogate.
  const std::string r = "\xef\xbf\xbd";
  // In the row with two high surrogates the first finds no low one behind it and becomes U+FFFD;
  // the second then pairs with DE00: 0x10000 + (0x3D << 10) + 0x200 = U+1F600. A parser that
  // skipped the second escape along with the first would lose that character.
  const Case cases[] = {
      {"simple escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {"unicode escapes", R"("\u0041\u00e4\u2705\uFFFF")", "A\xc3\xa4\xe2\x9c\x85\xef\xbf\xbf"},
      {"nul escape", R"("a\u0000b")", std::string("a\0b", 3)},
      {"surrogate pair", R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {"lone high surrogate", R"("\ud83dx")", r + "x"},
      {"lone high at end", R"("\ud83d")", r},
      {"high then non-low escape", R"("\ud83d\u0041")", r + "A"},
      {"two high surrogates", R"("\ud83d\ud83d\ude00")", r + "\xf0\x9f\x98\x80"},
      {"lone low surrogate", R"("\ude00")", r},
      {"raw UTF-8 kept", "\"\xc3\xa4\xf0\x9f\x98\x80\"", "\xc3\xa4\xf0\x9f\x98\x80"},
      {"each invalid byte", "\"a\xe2\x9cz\xff\xc0\xaf\"", "a" + r + r + "z" + r + r + r},
      {"encoded surrogate bytes", "\"\xed\xa0\x80\"", r + r + r},
      {"delete allowed raw", "\"\x7f\"", "\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Value> parsed = Parse(c.input);
    ASSERT_TRUE(parsed) << parsed.error().Text();
    EXPECT_EQ(parsed->kind, Kind::kString);
    EXPECT_EQ(parsed->text, c.want);
  }
}

TEST(JsonReaderTest, SyntaxErrorsNameTheCharacterOrTheEarlyEnd) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const std::string end = "unexpected end of JSON input";
  // An early end is reported with one fixed text wherever it happens; other failures quote the
  // character at which the parser stopped. "01" fails only after the value, because a leading 0 is
  // a complete number and the 1 is then trailing text.
  const Case cases[] = {
      {"empty", "", end},
      {"only white space", " \r\n\t", end},
      {"open array", "[", end},
      {"open array with element", "[1,", end},
      {"open object", "{", end},
      {"key without colon", R"({"a")", end},
      {"open string", R"(["abc)", end},
      {"escape at end", R"("\)", end},
      {"short unicode escape at end", R"("\u00)", end},
      {"literal cut short", "nul", end},
      {"minus alone", "-", end},
      {"trailing text", "[] x", "invalid character 'x' after top-level value"},
      {"two values", "[][]", "invalid character '[' after top-level value"},
      {"leading zero", "01", "invalid character '1' after top-level value"},
      {"bad start", "x", "invalid character 'x' looking for beginning of value"},
      {"trailing comma in array", "[1,]", "invalid character ']' looking for beginning of value"},
      {"missing comma", "[1 2]", "invalid character '2' after array element"},
      {"colon in array", "[1:2]", "invalid character ':' after array element"},
      {"bracket after key", R"({"a"])", "invalid character ']' after object key"},
      {"missing member comma", R"({"a":1 "b":2})",
       "invalid character '\"' after object key:value pair"},
      {"unquoted key", "{a:1}", "invalid character 'a' looking for beginning of object key string"},
      {"trailing comma in object", R"({"a":1,})",
       "invalid character '}' looking for beginning of object key string"},
      {"raw line feed in string", "\"a\nb\"", "invalid character '\\n' in string literal"},
      {"raw control in string", "\"\x01\"", "invalid character '\\x01' in string literal"},
      {"unknown escape", R"("\x")", "invalid character 'x' in string escape code"},
      {"bad unicode escape", R"("\u12g4")",
       "invalid character 'g' in \\u hexadecimal character escape"},
      {"bad escape after high surrogate", R"("\ud83d\u12g4")",
       "invalid character 'g' in \\u hexadecimal character escape"},
      {"bad literal", "tru3", "invalid character '3' in literal true (expecting 'e')"},
      {"capital literal", "Null", "invalid character 'N' looking for beginning of value"},
      {"plus sign", "+1", "invalid character '+' looking for beginning of value"},
      {"minus without digit", "-a", "invalid character 'a' in numeric literal"},
      {"bare fraction", "1.", end},
      {"fraction without digit", "1.e5",
       "invalid character 'e' after decimal point in numeric literal"},
      {"exponent without digit", "1e+", end},
      {"exponent with letter", "1ex", "invalid character 'x' in exponent of numeric literal"},
      {"apostrophe", "'a'", "invalid character '\\'' looking for beginning of value"},
      {"stray byte", "\xff", "invalid character '\\xff' looking for beginning of value"},
      {"non-ASCII character", "\xc3\xa4",
       "invalid character '\xc3\xa4' looking for beginning of value"},
      {"byte order mark", "\xef\xbb\xbf[]",
       "invalid character '\\ufeff' looking for beginning of value"},
      {"form feed is no white space", "\f[]",
       "invalid character '\\x0c' looking for beginning of value"},
      {"error after valid prefix", R"([{"a":[1,2,{"b":tru}]}])",
       "invalid character '}' in literal true (expecting 'e')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Value> parsed = Parse(c.input);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().Text(), c.want);

    // The positioned parse fails alike, at the character its text names.
    IgnoringHandler handler;
    // Larger than the length of any input in the table, so an offset that was not set fails the
    // checks below.
    std::size_t failedAt = 12345;
    const Result<void> positioned = Parse(c.input, handler, failedAt);
    ASSERT_FALSE(positioned);
    EXPECT_EQ(positioned.error().Text(), c.want);
    // An early end has no character to compare; its offset is the input's length.
    if (c.want == end) {
      EXPECT_EQ(failedAt, c.input.size());
      continue;
    }
    // Must hold before the input is indexed at failedAt.
    ASSERT_LT(failedAt, c.input.size());
    // Index in the error text of the first character after the opening quote, 19.
    const std::size_t quoted = std::string_view("invalid character '").size();
    const auto byte = static_cast<unsigned char>(c.input[failedAt]);
    if (c.want[quoted] == '\\') {
      // an escaped form: a control character, a stray byte, an apostrophe or U+FEFF
      EXPECT_TRUE(byte < 0x20U || byte >= 0x80U || byte == '\'') << failedAt;
    } else {
      // Length in bytes of the quoted character, which is more than one for non-ASCII: the two
      // bytes C3 A4 must stand in the input at failedAt.
      const std::size_t length = c.want.find('\'', quoted) - quoted;
      EXPECT_EQ(c.input.substr(failedAt, length), c.want.substr(quoted, length));
    }
  }
}

TEST(JsonReaderTest, PositionedParseGivesTheOffsetOfTheFailure) {
  struct Case {
    const char* name;
    std::string input;
    std::size_t at;
  };
  // The first row stops at the "}" after "tru", byte 19, not where the literal began. Line breaks
  // count as bytes like others, which puts the unquoted key of the second row at 22. In the third,
  // kMaxDepth brackets open after five blanks and the next one is refused before it is consumed,
  // hence 5 + kMaxDepth.
  const Case cases[] = {
      {"error after valid prefix", "[{\"a\":[1,2,{\"b\":tru}]}]", 19},
      {"after line breaks", "[\n  {\"hour\": \"3\"},\n  {hour: 4}\n]", 22},
      {"too deep", std::string(5, ' ') + std::string(kMaxDepth + 1, '['), 5 + kMaxDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IgnoringHandler handler;
    std::size_t failedAt = 0;
    ASSERT_FALSE(Parse(c.input, handler, failedAt));
    EXPECT_EQ(failedAt, c.at);
  }
  IgnoringHandler handler;
  // Success must leave the variable alone; 7 is no possible offset in this input of six bytes.
  std::size_t failedAt = 7;
  EXPECT_TRUE(Parse("[1, 2]", handler, failedAt));
  EXPECT_EQ(failedAt, 7u);
}

// Returns `inner` wrapped `depth` times: Nested(2, "[", "", "]") gives "[[]]".
std::string Nested(std::size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) {
    text += open;
  }
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) {
    text += close;
  }
  return text;
}

// Besides parsing, this destroys the tree when `parsed` leaves its scope. Values own their
// children, so destruction recurses once or more per level, and the limit must be low enough for
// the stack to hold that.
TEST(JsonReaderTest, NestingUpToTheLimitParsesAndDestroys) {
  struct Case {
    const char* name;
    std::string open;
    std::string inner;
    std::string close;
  };
  // The array row needs no inner value, since "[]" is complete, but an object's key must be
  // followed by one, hence null.
  const Case cases[] = {{"arrays", "[", "", "]"}, {"objects", R"({"k":)", "null", "}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is a temporary that is gone after this line; the tree may outlive it because its
    // values own their strings.
    const Result<Value> parsed = Parse(Nested(kMaxDepth, c.open, c.inner, c.close));
    ASSERT_TRUE(parsed) << parsed.error().Text();
    std::size_t depth = 0;
    // Follows the first child down, counting containers. It ends at nullptr below the innermost
    // empty array, or at the null inside the innermost object, so both rows must count exactly
    // kMaxDepth.
    for (const Value* v = &*parsed; v != nullptr && v->kind != Kind::kNull; ++depth) {
      v = v->kind == Kind::kArray ? (v->items.empty() ? nullptr : &v->items[0])
                                  : &v->members[0].value;
    }
    EXPECT_EQ(depth, kMaxDepth);
    // One level more must fail, which pins the limit from both sides.
    const Result<Value> deeper = Parse(Nested(kMaxDepth + 1, c.open, c.inner, c.close));
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error().Text(), "JSON nesting exceeds the maximum depth of 10000");
  }
}

// The parser gives up at bracket 10001, so the rest of the million is not read. The time limit
// also covers building the input and tearing down the partial tree, and is wide enough to catch
// only a gross slowdown.
TEST(JsonReaderTest, MillionOpenBracketsFailQuickly) {
  const auto start = std::chrono::steady_clock::now();
  const Result<Value> parsed = Parse(std::string(1000000, '['));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().Text(), "JSON nesting exceeds the maximum depth of 10000");
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST(JsonReaderTest, MismatchTextsAndKindNames) {
  // Without a field the text speaks of a value; with one, as in the next check, it names the
  // field. The type name is inserted as given.
  EXPECT_EQ(MismatchText(Kind::kObject, "[]Representation"),
            "json: cannot unmarshal object into value of type []Representation");
  EXPECT_EQ(MismatchText(Kind::kNumber, "string", "Representation.hour"),
            "json: cannot unmarshal number into field Representation.hour of type string");
  EXPECT_STREQ(KindName(Kind::kNull), "null");
  EXPECT_STREQ(KindName(Kind::kBool), "bool");
  EXPECT_STREQ(KindName(Kind::kNumber), "number");
  EXPECT_STREQ(KindName(Kind::kString), "string");
  EXPECT_STREQ(KindName(Kind::kArray), "array");
  EXPECT_STREQ(KindName(Kind::kObject), "object");
}

}  // namespace
}  // namespace vertretungsbot::json
