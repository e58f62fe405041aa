/*
 * Checks the plan file text byte for byte, then reads it back through the JSON reader. Markup
 * first becomes character references and the result is then escaped for JSON, so the written text
 * shows both layers and the parsed values the inner one alone.
 */
#include "plan/entry_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"

namespace vertretungsbot::plan {
namespace {

TEST(EntryJsonTest, EscapesMarkupAsCharacterReferences) {
  EXPECT_EQ(EscapeHtmlText("a < b && c > d"), "a &lt; b &amp;&amp; c &gt; d");
  // An ampersand is replaced whatever follows it, so a reference in the input gains a second
  // level.
  EXPECT_EQ(EscapeHtmlText("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeHtmlText("Raumänderung \"B 2\""), "Raumänderung \"B 2\"");
}

TEST(EntryJsonTest, WritesAllSevenKeysAsEscapedTexts) {
  Representation entry;
  entry.Hour = "3-4";
  entry.Class = "5a, 6b";
  entry.Note = "<b>Entfall</b> & \"Aufgaben\"";
  EXPECT_EQ(PlanFileText({entry}),
            "[\n{\"hour\":\"3-4\",\"class\":\"5a, 6b\",\"representative\":\"\",\"teacher\":\"\","
            "\"subject\":\"\",\"room\":\"\",\"note\":\"\\u0026lt;b\\u0026gt;Entfall\\u0026lt;/"
            "b\\u0026gt; \\u0026amp; \\\"Aufgaben\\\"\"}\n]\n");
  EXPECT_EQ(PlanFileText({}), "[]\n");
}

TEST(EntryJsonTest, ReadsBackAsTheEscapedValues) {
  Representation first;
  first.Teacher = "Müller<script>";
  Representation second;
  second.Room = "\xff raw byte";
  const Result<json::Value> value = json::Parse(PlanFileText({first, second}));
  ASSERT_TRUE(value) << value.error().Text();
  ASSERT_EQ(value->kind, json::Kind::kArray);
  ASSERT_EQ(value->items.size(), 2u);
  // The index checks the order of the keys too: "teacher" is the fourth of the seven.
  EXPECT_EQ(value->items[0].members[3].key, "teacher");
  EXPECT_EQ(value->items[0].members[3].value.text, "Müller&lt;script&gt;");
  // Bytes that are no UTF-8 become U+FFFD: the files are UTF-8.
  EXPECT_EQ(value->items[1].members[5].value.text, "\xef\xbf\xbd raw byte");
}

}  // namespace
}  // namespace vertretungsbot::plan
