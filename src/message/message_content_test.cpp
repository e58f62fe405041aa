/*
 * Checks the message content built from HTML, from the plain body to the exact JSON text and its
 * canonical size. The tests feed strings shaped like composed messages through
 * BuildMessageContent, so the HTML rendering and the JSON writer run for real, and a change in
 * either shows here. Inside the loops SCOPED_TRACE names the case that fails.
 */
#include "message/message_content.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::message {
namespace {

// Holds no line feed, so the formatted body equals this text byte for byte.
constexpr const char* kAllClear =
    "<b>\u2705 Vertretung - Keine Eintr\u00e4ge vorhanden</b><br>24.03.2025 07:15:00";

// The note goes in as it stands, without escaping, so a test can pass character references, a bare
// "<" or control characters on to the parser. The two breaks behind it become an empty line in the
// body.
std::string TodayWithNote(const std::string& note) {
  return std::string("<b>\u26a0\ufe0f Vertretung - Heute</b>") +
         "<br>Stunde: <b>1</b><br>Klasse: <b>5a</b><br>Vertreter: <b>Frau B</b>"
         "<br>Lehrer: <b>Herr A</b><br>Fach: <b>Mathematik</b><br>Raum: <b>A12</b>"
         "<br>Hinweis: <b>" +
         note + "</b><br><br>24.03.2025 07:15:00";
}

TEST(MessageContent, WorkedExampleJson) {
  EXPECT_EQ(ToJson(BuildMessageContent(kAllClear)),
            "{\"msgtype\":\"m.text\",\"body\":\"**\u2705 Vertretung - Keine Eintr\u00e4ge "
            "vorhanden**\\n24.03.2025 07:15:00\",\"format\":\"org.matrix.custom.html\","
            "\"formatted_body\":\"\\u003cb\\u003e\u2705 Vertretung - Keine Eintr\u00e4ge "
            "vorhanden\\u003c/b\\u003e\\u003cbr\\u003e24.03.2025 07:15:00\"}");
}

TEST(MessageContent, EveryComposedShapeCarriesTheHtml) {
  // The block begins and ends with a break, so it fits behind a heading and in front of the time.
  // Fields without a value stay as empty bold elements and must come through in the HTML.
  const std::string block =
      "<br>Stunde: <b>1</b><br>Klasse: <b></b><br>Vertreter: <b></b><br>Lehrer: <b></b>"
      "<br>Fach: <b></b><br>Raum: <b></b><br>Hinweis: <b></b><br>";
  const std::string today = "<b>\u26a0\ufe0f Vertretung - Heute</b>" + block;
  // Begins with a break. The rendering trims it, so the body still starts with "**" when this part
  // comes first.
  const std::string nextDay = "<br><b>\u26a0\ufe0f Vertretung - N\u00e4chster Tag</b>" + block;
  const std::string end = "<br>24.03.2025 07:15:00";
  for (const std::string& html :
       {std::string(kAllClear), today + end, nextDay + end, today + nextDay + end}) {
    SCOPED_TRACE(html);
    const MessageContent content = BuildMessageContent(html);
    EXPECT_EQ(content.msgtype, "m.text");
    EXPECT_EQ(content.body.substr(0, 2), "**");
    EXPECT_EQ(content.format, "org.matrix.custom.html");
    EXPECT_EQ(content.formatted_body, html);
  }
}

// FormattedBody is BuildMessageContent's formatted_body, whether it takes
// the short way (bold text first) or renders the plain text.
TEST(MessageContent, FormattedBodyIsTheContents) {
  const std::string nextDay = "<br><b>\u26a0\ufe0f Vertretung - N\u00e4chster Tag</b><br>x";
  // The first four inputs begin with bold text and take the short way. The others reach the full
  // rendering, because they lack bold text at the start or have nothing, white space, "<" or "&"
  // behind "<b>". "Vertretung" and the empty text check that the result is empty where no HTML is
  // kept.
  for (const std::string& html :
       {std::string(kAllClear), TodayWithNote("a\nb"), nextDay, std::string("<br><br><b>x</b>"),
        std::string("Vertretung"), std::string("a\nb"), std::string(""), std::string("<b>"),
        std::string("<b> x</b>"), std::string("<b>&lt;b&gt;</b>"), std::string("<b><b>x</b></b>"),
        std::string("<i>x</i>")}) {
    SCOPED_TRACE(html);
    EXPECT_EQ(FormattedBody(html), BuildMessageContent(html).formatted_body);
  }
}

TEST(MessageContent, ValuesWithControlCharacters) {
  struct Case {
    const char* name;
    std::string note;
    std::string formattedNote;  // as the formatted body carries it
    std::string plainNote;      // between the field's asterisks in the body
  };
  // The carriage return cases rest on HTML parsing, which reads "\r" as a line feed, and on the
  // rendering, which drops line feeds in text. So "a\r\nb" keeps just the break made from "\n",
  // and "a\rb" closes up to "ab".
  const std::vector<Case> cases = {
      {"line feed becomes a break", "a\nb", "a<br>b", "a\nb"},
      {"carriage return before line feed", "a\r\nb", "a\r<br>b", "a\nb"},
      {"lone carriage return joins", "a\rb", "a\rb", "ab"},
      {"tab stays in the HTML", "a\tb", "a\tb", "a    b"},
      {"character reference", "Deutsch &amp; Kunst", "Deutsch &amp; Kunst", "Deutsch & Kunst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MessageContent content = BuildMessageContent(TodayWithNote(c.note));
    EXPECT_EQ(content.formatted_body, TodayWithNote(c.formattedNote));
    // Searching with the label, both markers and the closing time leaves no room for stray
    // characters around the note.
    EXPECT_NE(content.body.find("\nHinweis: **" + c.plainNote + "**\n\n24.03.2025 07:15:00"),
              std::string::npos)
        << content.body;
  }
}

TEST(MessageContent, JsonEscapesOfValues) {
  // The HTML member keeps both control characters, as JSON escapes, while the body has lost the
  // carriage return and has four spaces for the tab.
  const std::string controls = ToJson(BuildMessageContent(TodayWithNote("a\r\tb")));
  EXPECT_NE(controls.find("Hinweis: \\u003cb\\u003ea\\r\\tb\\u003c/b\\u003e"), std::string::npos)
      << controls;
  EXPECT_NE(controls.find("Hinweis: **a    b**"), std::string::npos) << controls;

  // A "<" before a space opens no tag, so it is text and reaches the body, where the writer
  // escapes it too.
  const std::string lessThan = ToJson(BuildMessageContent(TodayWithNote("a < b")));
  EXPECT_NE(lessThan.find("Hinweis: \\u003cb\\u003ea \\u003c b\\u003c/b\\u003e"), std::string::npos)
      << lessThan;
  EXPECT_NE(lessThan.find("Hinweis: **a \\u003c b**"), std::string::npos) << lessThan;
}

TEST(MessageContent, WithoutMarkupOrText) {
  const MessageContent empty = BuildMessageContent("");
  EXPECT_EQ(ToJson(empty), "{\"msgtype\":\"m.text\",\"body\":\"\"}");

  // A text whose plain rendering is itself carries no HTML.
  const MessageContent plain = BuildMessageContent("Vertretung");
  EXPECT_EQ(ToJson(plain), "{\"msgtype\":\"m.text\",\"body\":\"Vertretung\"}");

  // A line feed makes it HTML (a break) although the rendering reads the same.
  const MessageContent lines = BuildMessageContent("a\nb");
  EXPECT_EQ(ToJson(lines),
            "{\"msgtype\":\"m.text\",\"body\":\"a\\nb\",\"format\":\"org.matrix.custom.html\","
            "\"formatted_body\":\"a\\u003cbr\\u003eb\"}");
}

TEST(MessageContent, JsonLeavesOutEmptyMembersButBody) {
  EXPECT_EQ(ToJson(MessageContent{}), "{\"body\":\"\"}");
  // Each member is judged on its own: a format is written even without a formatted body.
  EXPECT_EQ(ToJson(MessageContent{"m.text", "", "f", ""}),
            "{\"msgtype\":\"m.text\",\"body\":\"\",\"format\":\"f\"}");
}

// The canonical forms as the homeserver stores them: keys sorted, markup as
// it stands.
TEST(MessageContent, CanonicalJsonSizeIsTheLengthOfTheCanonicalForm) {
  struct Case {
    const char* name;
    MessageContent content;
    std::string canonical;
  };
  const Case cases[] = {
      {"worked example", BuildMessageContent(kAllClear),
       "{\"body\":\"**\u2705 Vertretung - Keine Eintr\u00e4ge vorhanden**\\n24.03.2025 "
       "07:15:00\",\"format\":\"org.matrix.custom.html\",\"formatted_body\":\"<b>\u2705 "
       "Vertretung - Keine Eintr\u00e4ge vorhanden</b><br>24.03.2025 07:15:00\",\"msgtype\":"
       "\"m.text\"}"},
      {"no HTML", BuildMessageContent("Vertretung"), R"({"body":"Vertretung","msgtype":"m.text"})"},
      {"only the body", MessageContent{}, R"({"body":""})"},
      {"escapes in the values", MessageContent{"m.text", "\"a\"\t", "", "x\x01"},
       R"({"body":"\"a\"\t","formatted_body":"x\u0001","msgtype":"m.text"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanonicalJsonSize(c.content), c.canonical.size());
  }
  // The worked example is smaller than the JSON text it travels as, whose
  // markup is escaped.
  EXPECT_EQ(CanonicalJsonSize(BuildMessageContent(kAllClear)), 223U);
  // The gap of 30 bytes comes from the six angle brackets in the formatted body: each takes one
  // byte in the canonical form and six when escaped, so 6 times 5 more.
  EXPECT_EQ(ToJson(BuildMessageContent(kAllClear)).size(), 253U);
}

}  // namespace
}  // namespace vertretungsbot::message
