/*
 * Pins down, value by value, the text that HtmlToPlainText gives for a piece of HTML and the
 * answers of RendersUnchanged. Most tests are tables of Case rows handed to ExpectRenders.
 * MessageWithNote and PlainWithNote form a pair: the first sets a value into a full HTML message,
 * the second sets the expected rendering into the matching plain text. kValueCases runs through
 * both paths, alone and inside a message, so a value belongs there only if it renders alike in
 * both; values that reach beyond their field have tests of their own. RendersUnchanged is checked
 * last, against the rendering itself.
 */
#include "message/plain_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::message {
namespace {

// A message as composed for one entry today, the value standing in the
// "Hinweis" field; built by hand so that this module's tests do not lean on
// the composer.
constexpr const char* kTimestamp = "24.03.2025 07:15:00";

// The note goes in as it stands, without escaping, so its markup becomes part of the document and
// can even close the field's bold element. Labels, names and their order must agree with
// kPlainBeforeNote: there each <br> is a line feed and each bold pair two asterisks on either
// side. A change to one without the other fails every test that uses the pair.
std::string MessageWithNote(const std::string& note) {
  // The first piece must be a std::string, since two string literals cannot be joined with a plus
  // sign. The literals after it stand side by side and are joined at compile time.
  return std::string("<b>\u26a0\ufe0f Vertretung - Heute</b>") +
         "<br>Stunde: <b>1</b><br>Klasse: <b>5a</b><br>Vertreter: <b>Frau B</b>"
         "<br>Lehrer: <b>Herr A</b><br>Fach: <b>Mathematik</b><br>Raum: <b>A12</b>"
         "<br>Hinweis: <b>" +
         note + "</b><br><br>" + kTimestamp;
}

// The plain text of MessageWithNote up to the note's opening asterisks.
constexpr const char* kPlainBeforeNote =
    "**\u26a0\ufe0f Vertretung - Heute**\n"
    "Stunde: **1**\nKlasse: **5a**\nVertreter: **Frau B**\nLehrer: **Herr A**\n"
    "Fach: **Mathematik**\nRaum: **A12**\nHinweis: **";

// Holds only where the note's markup ends within its field: the closing asterisks stand for the
// field's end tag and the two line feeds for the two <br> after it, the first ending the note's
// line, the second leaving an empty one. A note that opens a bold element without closing it moves
// those asterisks, so such cases spell out the whole text instead.
std::string PlainWithNote(const std::string& note) {
  return kPlainBeforeNote + note + "**\n\n" + kTimestamp;
}

// Rows are filled by position, and input and want have the same type, so swapping them compiles
// without complaint. Both are std::string rather than const char* because a value may hold a NUL
// byte, as one noscript row does; a C string would end there.
struct Case {
  const char* name;
  std::string input;
  std::string want;
};

// Compares the complete output, so stray blanks and line feeds at the ends count as differences.
// EXPECT_EQ lets the loop go on after a failure, and one run reports every row that is wrong.
void ExpectRenders(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the row's name to the failures reported until the end of this pass of the loop; without
    // it a failure would show only the two texts and not which row they come from.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtmlToPlainText(c.input), c.want);
  }
}

// Each value renders alike on its own and inside an entry's bold field.
const std::vector<Case> kValueCases = {
    // The values of the rendering's own table.
    {"character reference", "Deutsch &amp; Kunst", "Deutsch & Kunst"},
    {"lone less-than", "a < b", "a < b"},
    {"italic", "Raum <i>B2</i>", "Raum _B2_"},
    {"image gives nothing", "Raum <img src=x.png> 1", "Raum  1"},
    {"upper-case bold", "<B>x</B>", "**x**"},
    {"comment", "x<!-- Kommentar -->y", "xy"},
    {"paragraphs", "<p>a</p><p>b</p>", "a\n\nb"},
    {"horizontal rule", "a<hr>b", "a\n\n---\n\nb"},
    {"ordered list", "<ol><li>a</li><li>b</li></ol>", "1. a\n2. b"},
    {"ordered list from 9", "<ol start=9><li>a</li><li>b</li></ol>", "9.  a\n10. b"},
    {"nested bullet list", "<ul><li>a<ul><li>b</li></ul></li></ul>", "* a\n  * b"},
    {"link", "<a href=seite.html>Plan</a>", "Plan (seite.html)"},
    {"link equal to its text", "<a href=Plan>Plan</a>", "Plan"},

    // Inline markers and white space.
    {"strong em", "<strong>a</strong> <em>b</em>", "**a** _b_"},
    {"struck", "<s>a</s><strike>b</strike><del>c</del>", "~~a~~~~b~~~~c~~"},
    {"monospace", "<tt>a</tt> <code>b</code>", "`a` `b`"},
    {"underline and ins unmarked", "<u>a</u><ins>b</ins>", "ab"},
    {"markers trim their content", "<b> a </b>|<i>\u00a0b\u00a0</i>", "**a**|_b_"},
    {"span trims too", "a<span> b </span>c", "abc"},
    {"line break", "a<br>b", "a\nb"},
    {"tab gives four spaces", "a\tb", "a    b"},
    {"runs of spaces stay", "a   b", "a   b"},
    {"spaces around trimmed", "  a b  ", "a b"},
    {"only spaces", "   ", ""},
    {"only no-break spaces", "\u00a0&nbsp;\u00a0", ""},
    {"every White_Space trimmed",
     "\xc2\x85\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\v\f\r x\u3000\u00a0", "x"},
    {"zero-width space is no white space", "\u200bx", "\u200bx"},
    {"control characters and noncharacters stay", "a\x01\x7f\xc2\x9f\ufdd0\U0001FFFE b",
     "a\x01\x7f\xc2\x9f\ufdd0\U0001FFFE b"},
    {"private-use characters stay", "\U0010FFFD\U0010FF01\U0010FFFD\U0010FFFD\x01",
     "\U0010FFFD\U0010FF01\U0010FFFD\U0010FFFD\x01"},
    {"control characters in attributes", "<a href=\"x\x01\">t</a>", "t (x\x01)"},
    {"empty", "", ""},
    {"div sets apart", "a<div>b</div>c", "a\nb\nc"},
    {"table cells run together", "<table><tr><td>a</td><td>b</td></tr></table>", "ab"},
    {"li outside a list", "<li>a</li>", "a"},
    {"style content shows", "a<style>p{}</style>", "ap{}"},
    {"upper-case names and attributes", "<OL START=2><LI>a</LI></OL><A HREF=x>t</A>",
     "2. a\nt (x)"},

    // Headings keep their raw text untrimmed (only the whole is trimmed).
    {"heading", "<h1>Titel</h1>", "# Titel"},
    {"heading raw text", "<h3> a <b> x </b> </h3>b", "###  a **x** \nb"},
    {"heading six", "<h6>x</h6>", "###### x"},
    {"heading keeps blocks unwrapped", "<h2>a<div>b</div>c</h2>", "## abc"},

    // Lists.
    {"ordered in ordered", "<ol><li>a<ol><li>b</li><li>c</li></ol></li></ol>",
     "1. a\n   1. b\n   2. c"},
    {"bullets in ordered", "<ol><li>a<ul><li>b</li></ul></li></ol>", "1. a\n   * b"},
    {"continuation lines", "<ol start=9><li>a<br>b</li><li>c<br><br>d</li></ol>",
     "9.  a\n    b\n10. c\n    \n    d"},
    {"width from all child nodes", "<ol start=9><li>a</li> <!-- x --> </ol>", "9.  a"},
    {"non-items count but give nothing", "<ol>x<li>a</li></ol>", "1. a"},
    {"start 99", "<ol start=99><li>a</li><li>b</li></ol>", "99.  a\n100. b"},
    {"start with plus", "<ol start=+4><li>a</li></ol>", "4. a"},
    {"leading zeros", "<ol start=007><li>a</li></ol>", "7. a"},
    {"start not a number", "<ol start=x><li>a</li></ol>", "1. a"},
    {"start empty", "<ol start=\"\"><li>a</li></ol>", "1. a"},
    {"start zero", "<ol start=0><li>a</li></ol>", "1. a"},
    {"start negative", "<ol start=-3><li>a</li></ol>", "1. a"},
    {"start with blank", "<ol start=\" 5\"><li>a</li></ol>", "1. a"},
    {"start at the 64-bit limit", "<ol start=9223372036854775807><li>a</li></ol>",
     "9223372036854775807. a"},
    {"numbers beyond 64 bits", "<ol start=9223372036854775807><li>a</li><li>b</li></ol>",
     "1. a\n2. b"},
    {"start beyond 64 bits", "<ol start=99999999999999999999><li>a</li></ol>", "1. a"},
    {"empty list", "a<ul></ul>b", "a\n\nb"},
    {"empty item keeps its blank", "<ul><li><br></li><li>b</li></ul>", "* \n* b"},
    {"item beginning with a block", "<ol><li><p>a</p>b</li></ol>", "1. a\n   b"},
    {"quote in an item", "<ul><li>a<blockquote>b<br>c</blockquote></li></ul>", "* a\n  > b\n  > c"},
    {"empty quote ends an item", "<ul><li>a<blockquote></blockquote></li><li>b</li></ul>",
     "* a\n  >\n* b"},
    {"list in a quote", "<blockquote>x<ol><li>a<br>b</li></ol></blockquote>",
     "> x\n> 1. a\n>    b"},

    // Quotes.
    {"quote", "<blockquote>a<br>b</blockquote>", "> a\n> b"},
    {"empty quote keeps its blank", "<pre><blockquote></blockquote>x</pre>", "```\n> x\n```"},

    // Preformatted text.
    {"pre keeps line feeds", "<pre>a\nb</pre>", "```\na\nb\n```"},
    {"pre drops the first line feed", "<pre>\nx</pre>", "```\nx\n```"},
    {"pre ending in a line feed", "<pre>x\n</pre>", "```\nx\n```"},
    {"empty pre", "<pre></pre>", "```\n\n```"},
    {"pre with language", "<pre><code class=\"language-cpp\">int x;</code></pre>",
     "```cpp\nint x;\n```"},
    {"pre code without language", "<pre><code class=\"cpp\">x\n</code></pre>", "```\nx\n```"},
    {"pre ignores what follows code", "<pre><code>a</code>b</pre>", "```\na\n```"},
    {"code not first in pre", "<pre> <code>x</code></pre>", "```\n `x`\n```"},
    {"bold in pre trims", "<pre>x<b> y\n</b></pre>", "```\nx**y**\n```"},

    // Links.
    {"no href", "<a>t</a>", "t"},
    {"empty href", "<a href=\"\">t</a>", "t"},
    {"first href counts", "<a href=x href=y>t</a>", "t (x)"},
    {"link text trimmed", "<a href=x> t </a>", "t (x)"},
    {"permalink user", "<a href=\"https://matrix.to/#/@alice:example.org\">Alice</a>", "Alice"},
    {"permalink room id as text",
     "<a href=\"https://matrix.to/#/!abc:example.org\">!abc:example.org</a>",
     "https://matrix.to/#/!abc:example.org"},
    {"permalink room id", "<a href=\"https://matrix.to/#/!abc:example.org\">Raum</a>",
     "Raum (https://matrix.to/#/!abc:example.org)"},
    {"permalink alias", "<a href=\"https://matrix.to/#/#kurs:example.org\">Kurs</a>",
     "#kurs:example.org"},
    {"permalink event",
     "<a href=\"https://matrix.to/#/!abc:example.org/$ev?via=example.org\">t</a>",
     "https://matrix.to/#/!abc:example.org/$ev"},
    {"permalink percent-encoded", "<a href=\"https://matrix.to/#/%23kurs%3Aexample.org\">K</a>",
     "#kurs:example.org"},
    {"permalink query cut", "<a href=\"https://matrix.to/#/#kurs:x?via=y\">K</a>", "#kurs:x"},
    {"permalink empty third part", "<a href=\"https://matrix.to/#/!a:x/\">!a:x</a>",
     "https://matrix.to/#/!a:x"},
    {"permalink other sigil", "<a href=\"https://matrix.to/#/$ev\">E</a>",
     "E (https://matrix.to/#/$ev)"},
    {"permalink host with subdomain and port", "<a href=\"https://www.matrix.to:443/#/#k:x\">K</a>",
     "#k:x"},
    {"permalink host in capitals", "<a href=\"HTTPS://MATRIX.TO/#/#k:x\">K</a>", "#k:x"},
    {"permalink host by suffix", "<a href=\"https://notmatrix.to/#/!a:x\">R</a>",
     "R (https://matrix.to/#/!a:x)"},
    {"other host", "<a href=\"https://example.org/#/#k:x\">K</a>",
     "K (https://example.org/#/#k:x)"},
    {"permalink without sigil", "<a href=\"https://matrix.to/#/kurs\">K</a>",
     "K (https://matrix.to/#/kurs)"},
    {"permalink empty identifier", "<a href=\"https://matrix.to/#/\">K</a>",
     "K (https://matrix.to/#/)"},
    {"permalink four parts", "<a href=\"https://matrix.to/#/!a:x/$e/z\">K</a>",
     "K (https://matrix.to/#/!a:x/$e/z)"},
    {"permalink event without sigil", "<a href=\"https://matrix.to/#/!a:x/e1\">K</a>",
     "K (https://matrix.to/#/!a:x/e1)"},
    {"permalink escape that is no UTF-8", "<a href=\"https://matrix.to/#/!%C3%A4%ff:x\">R</a>",
     "R (https://matrix.to/#/!\u00e4\ufffd:x)"},
    {"permalink broken escape", "<a href=\"https://matrix.to/#/%zz\">K</a>",
     "K (https://matrix.to/#/%zz)"},
    {"permalink without fragment", "<a href=\"https://matrix.to/\">K</a>",
     "K (https://matrix.to/)"},
    {"permalink host no URL", "<a href=\"https://matrix.to /#/#k:x\">K</a>",
     "K (https://matrix.to /#/#k:x)"},
    {"matrix user", "<a href=\"matrix:u/alice:example.org\">Alice</a>", "Alice"},
    {"matrix user with extra segments", "<a href=\"matrix:user/alice:x/a/b\">Alice</a>", "Alice"},
    {"matrix alias", "<a href=\"matrix:r/kurs:example.org\">Kurs</a>", "#kurs:example.org"},
    {"matrix room id as text", "<a href=\"matrix:roomid/abc:x?action=join\">!abc:x</a>",
     "https://matrix.to/#/!abc:x"},
    {"matrix room id", "<a href=\"matrix:roomid/abc:x\">Raum</a>",
     "Raum (https://matrix.to/#/!abc:x)"},
    {"matrix room event", "<a href=\"matrix:roomid/abc:x/e/ev1\">t</a>",
     "https://matrix.to/#/!abc:x/$ev1"},
    {"matrix alias event", "<a href=\"matrix:room/kurs:x/event/ev1\">t</a>",
     "https://matrix.to/#/#kurs:x/$ev1"},
    {"matrix scheme in capitals", "<a href=\"MATRIX:u/alice:x\">Alice</a>", "Alice"},
    {"matrix unknown kind", "<a href=\"matrix:x/abc\">t</a>", "t (matrix:x/abc)"},
    {"matrix empty identifier", "<a href=\"matrix:u/\">t</a>", "t (matrix:u/)"},
    {"matrix three segments", "<a href=\"matrix:u/a/b\">t</a>", "t (matrix:u/a/b)"},
    {"matrix event without id", "<a href=\"matrix:roomid/a:x/e/\">t</a>",
     "t (matrix:roomid/a:x/e/)"},
    {"matrix event wrong word", "<a href=\"matrix:roomid/a:x/a/b\">t</a>",
     "t (matrix:roomid/a:x/a/b)"},
};

// Alone, a value is the whole document, so blanks at its ends fall to the trimming of the whole
// text: "  a b  " gives "a b" and three blanks give nothing.
TEST(HtmlToPlainText, RendersValues) { ExpectRenders(kValueCases); }

// The same rows again, now between a field's asterisks and followed by a timestamp. Here the
// blanks at the ends of a value fall to the trimming of the bold element: three blanks must give
// "Hinweis: ****". A value whose block, list or code fence disturbed the text behind it would pass
// alone and fail here. The loop is written out because both the input and the expected text have
// to be wrapped.
TEST(HtmlToPlainText, RendersValuesInsideAMessage) {
  for (const Case& c : kValueCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtmlToPlainText(MessageWithNote(c.input)), PlainWithNote(c.want));
  }
}

// Writes the expected text out in full, without kPlainBeforeNote or PlainWithNote, so it also
// checks those two: a mistake in them cannot hide behind itself here.
TEST(HtmlToPlainText, WorkedExample) {
  const std::string message = MessageWithNote("Aufgaben im Buch");
  // The empty string is the line between the two <br> that follow the note.
  const std::vector<std::string> want = {
      "**\u26a0\ufe0f Vertretung - Heute**",
      "Stunde: **1**",
      "Klasse: **5a**",
      "Vertreter: **Frau B**",
      "Lehrer: **Herr A**",
      "Fach: **Mathematik**",
      "Raum: **A12**",
      "Hinweis: **Aufgaben im Buch**",
      "",
      "24.03.2025 07:15:00",
  };
  const std::string got = HtmlToPlainText(message);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Each pass takes the text from start up to the next line feed and then steps over that line
  // feed. For "a\n\nb" the second search finds a line feed right at start, so an empty line is
  // kept and not skipped.
  for (std::size_t end = got.find('\n'); end != std::string::npos; end = got.find('\n', start)) {
    lines.push_back(got.substr(start, end - start));
    start = end + 1;
  }
  // The last line has no line feed behind it, so the loop never adds it; without this step the
  // timestamp would be missing. A text with no line feed at all arrives here whole, with start
  // still 0.
  lines.push_back(got.substr(start));
  EXPECT_EQ(lines, want);
}

// Covers the outlines a message can take here: no entries, entries for the next day only, and
// entries for both days. What matters is where the line feeds fall between the parts, as the parts
// bring their own <br> at different ends.
TEST(HtmlToPlainText, MessageShapes) {
  // Three fields test the trimming inside bold: an empty one, one with only a blank and a no-break
  // space, and " a  b ". The first two leave four asterisks in a row, while the last loses its
  // outer blanks but keeps the two in the middle. The block both begins and ends with <br>.
  const std::string block =
      "<br>Stunde: <b>1</b><br>Klasse: <b></b><br>Vertreter: <b> \u00a0</b>"
      "<br>Lehrer: <b>x</b><br>Fach: <b>y</b><br>Raum: <b>z</b><br>Hinweis: <b> a  b </b><br>";
  const std::string plainBlock =
      "Stunde: **1**\nKlasse: ****\nVertreter: ****\nLehrer: **x**\nFach: **y**\nRaum: **z**\n"
      "Hinweis: **a  b**\n";
  const std::string today = "<b>\u26a0\ufe0f Vertretung - Heute</b>";
  // Begins with a <br> of its own. After a block, which ends with one, this makes the empty line
  // between the days; at the start of a message it gives a line feed that the trimming of the
  // whole text removes. plainNextDay therefore starts without a line feed, and the row for both
  // days adds it.
  const std::string nextDay = "<br><b>\u26a0\ufe0f Vertretung - N\u00e4chster Tag</b>";
  const std::string plainToday = "**\u26a0\ufe0f Vertretung - Heute**\n";
  const std::string plainNextDay = "**\u26a0\ufe0f Vertretung - N\u00e4chster Tag**\n";
  // Brings one <br>. After a block that makes two in a row and so an empty line before the
  // timestamp; after the heading of the message without entries it is the only one, and the
  // timestamp follows on the next line.
  const std::string end = std::string("<br>") + kTimestamp;
  const std::vector<Case> cases = {
      {"all clear", "<b>\u2705 Vertretung - Keine Eintr\u00e4ge vorhanden</b>" + end,
       std::string("**\u2705 Vertretung - Keine Eintr\u00e4ge vorhanden**\n") + kTimestamp},
      {"next day only begins with its heading", nextDay + block + end,
       plainNextDay + plainBlock + "\n" + kTimestamp},
      {"both days, an empty line between", today + block + nextDay + block + end,
       plainToday + plainBlock + "\n" + plainNextDay + plainBlock + "\n" + kTimestamp},
  };
  ExpectRenders(cases);
}

// The parser's repair decides these shapes, as the HTML5 algorithm does.
TEST(HtmlToPlainText, ParserRepairInsideAMessage) {
  const std::vector<Case> cases = {
      // The field's bold element stays open to the end: its asterisks close
      // behind the timestamp.
      {"unclosed bold", "x<b>y", std::string(kPlainBeforeNote) + "x**y**\n\n" + kTimestamp + "**"},
      // The extra end tag closes the field's bold element early.
      {"stray end tag", "a</b>b", std::string(kPlainBeforeNote) + "a**b\n\n" + kTimestamp},
  };
  // Here want is the complete text from the heading to the last character, not just the note's
  // share. Passing it through PlainWithNote would put the closing asterisks in front of the
  // timestamp, which is just what these values change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HtmlToPlainText(MessageWithNote(c.input)), c.want);
  }
}

// An HTML parser turns a carriage return, alone or before a line feed, into one line feed before
// it reads any markup. Outside <pre> that line feed is dropped, so "a\rb" gives "ab"; inside <pre>
// it stays, and "\r\n" counts once. A character reference is decoded only after this step, so
// "&#13;" does reach the text as a carriage return.
TEST(HtmlToPlainText, CarriageReturns) {
  const std::vector<Case> cases = {
      {"lone carriage return joins", "a\rb", "ab"},
      {"carriage return before line feed", "a\r\nb", "ab"},
      {"kept in pre as line feeds", "<pre>a\rb\r\nc</pre>", "```\na\nb\nc\n```"},
      {"character reference stays a carriage return", "a&#13;b", "a\rb"},
  };
  ExpectRenders(cases);
}

// The scripting flag is set: noscript content is raw text, whatever it holds.
TEST(HtmlToPlainText, NoscriptIsRawText) {
  // Raw text ends only at an end tag with exactly this name, in any case and with blanks allowed
  // after it. Start tags inside do not nest: in "<noscript><noscript>a</noscript>b</noscript>" the
  // first end tag closes the element, b is ordinary text and the second end tag is ignored. A
  // "<!--" inside opens no comment either, so the next noscript element is still found. Within svg
  // and select the content is not raw, which is why "&amp;" becomes "&" there.
  const std::vector<Case> cases = {
      {"markup stays literal", "<noscript><b>y</b></noscript>", "<b>y</b>"},
      {"character references stay", "x<noscript>&amp;</noscript>", "x&amp;"},
      {"end tag in capitals with blank", "x<noscript><i>a</i></NOSCRIPT >y", "x<i>a</i>y"},
      {"longer end tag name does not end it", "x<noscript>a</noscripts>b</noscript>",
       "xa</noscripts>b"},
      {"unclosed runs to the end", "a<noscript><b>y</b>", "a<b>y</b>"},
      {"end tag cut off by the end", "a<noscript>b</noscript", "ab</noscript"},
      {"nested start tag is text", "x<noscript><noscript>a</noscript>b</noscript>",
       "x<noscript>ab"},
      {"line feeds removed", "x<noscript>a\nb</noscript>", "xab"},
      {"line feeds kept in pre", "<pre><noscript>a\rb</noscript></pre>", "```\na\nb\n```"},
      {"NUL becomes U+FFFD", std::string("x<noscript>a") + '\0' + "b</noscript>", "xa\ufffdb"},
      {"in a comment no effect", "<!-- <noscript> -->x<b>y</b>", "x**y**"},
      {"in an attribute no effect", "<a href=\"<noscript>\">t</a><b>y</b>", "t (<noscript>)**y**"},
      {"in the head", "<noscript><p>a</p></noscript>b", "<p>a</p>b"},
      {"no reconstructed bold around it", "<p><b>x</p><noscript>y</noscript>z", "**x**\ny**z**"},
      {"fostered out of a table", "<table><noscript><b>y</b></noscript><tr><td>c</td></tr></table>",
       "<b>y</b>\nc"},
      {"in svg it is markup", "<svg><noscript>&amp;</noscript></svg>", "&"},
      {"ignored in select", "<select><noscript>&amp;</noscript></select>", "&"},
      {"content that would hide the next one",
       "x<noscript><!--</noscript>y<noscript><b>z</b></noscript>", "x<!--y<b>z</b>"},
      {"content that fakes a later one",
       "x<noscript><!--</noscript><a href=\"--><noscript>y</noscript>\">t</a>",
       "x<!--t (--><noscript>y</noscript>)"},
      {"frameset in its content", "<b><noscript><frameset></noscript>x", "**<frameset>x**"},
  };
  ExpectRenders(cases);
}

// In the first message the "</b>" of the note is text and must not close the field, so everything
// behind it keeps its place. In the second the end tag of the field, both <br> and the timestamp
// are swallowed as text; no line feeds come from them, and the bold element closes only at the end
// of the document, hence the last asterisks.
TEST(HtmlToPlainText, NoscriptInsideAMessage) {
  EXPECT_EQ(HtmlToPlainText(MessageWithNote("<noscript><b>y</b></noscript>")),
            PlainWithNote("<b>y</b>"));
  // Unclosed, it takes the rest of the message as its text.
  EXPECT_EQ(HtmlToPlainText(MessageWithNote("a<noscript>b")),
            std::string(kPlainBeforeNote) + "ab</b><br><br>" + kTimestamp + "**");
}

// Values may nest far deeper than a recursive walk could go, or than the
// parser's own recursive release of its tree could.
TEST(HtmlToPlainText, DeepNestingAndLongSiblingRuns) {
  // Despite its name this counts the siblings in the flat run at the end of the test, not levels
  // of nesting.
  constexpr int kDepth = 100000;
  // A walk that took only 100 bytes of stack for each level would need about 100 MB for this many,
  // so a step that recurses once per level is likely to crash the test rather than fail a
  // comparison.
  constexpr int kNestingDepth = 1000000;
  std::string spans;
  for (int i = 0; i < kNestingDepth; ++i) {
    spans += "<span>";
  }
  // The field's end tag closes all the spans.
  EXPECT_EQ(HtmlToPlainText(MessageWithNote(spans + "x")), PlainWithNote("x"));

  std::string lists;
  std::string want = "* a";
  // The depth is small because the expected text grows with its square: level i is indented by 2 *
  // i blanks, which adds up to 249,500 blanks for 500 levels. At 100,000 levels it would be about
  // ten thousand million. The lists are never closed; the parser closes them at the end of the
  // input.
  for (int i = 0; i < 500; ++i) {
    lists += "<ul><li>a";
    // The outermost item is already in want and has neither a line feed before it nor an indent.
    // For i = 2 this adds a line feed, four blanks and "* a", as each bullet with its blank is two
    // characters wide.
    if (i > 0) {
      want += "\n" + std::string(static_cast<std::size_t>(2 * i), ' ') + "* a";
    }
  }
  EXPECT_EQ(HtmlToPlainText(lists), want);

  std::string breaks;
  std::string lines;
  for (int i = 0; i < kDepth; ++i) {
    breaks += "a<br>";
    lines += "a\n";
  }
  // The closing "a" makes the text end in a letter, so the trimming of the whole has nothing to
  // take away and all 100,000 line feeds can be compared.
  EXPECT_EQ(HtmlToPlainText(breaks + "a"), lines + "a");
}

// The answer is checked against the rendering itself: every "yes" comes
// through as it stands, and the "no"s here are values the rendering changes.
TEST(RendersUnchanged, AnswersForTheRenderingOfAnEntrysValue) {
  struct ValueCase {
    const char* name;
    std::string value;
    bool unchanged;
  };
  // False does not mean that the rendering changes the value, only that no promise is made: "a <
  // b" comes through as it is and still gets a "no". A row with true claims more, and is therefore
  // put to the test against the rendering below.
  const ValueCase cases[] = {
      {"empty", "", true},
      {"ordinary note", "Aufgaben im Buch S. 47, Nr. 3-7", true},
      {"umlauts and emoji inside", "Frau Sch\u00e4fer-M\u00fcller \u26a0\ufe0f 3", true},
      {"no-break space inside", "B\u00a02.14", true},
      {"greater-than", "a > b", true},
      {"markup", "Raum <i>B2</i>", false},
      {"lone less-than", "a < b", false},  // rendered alike, but not promised
      {"character reference", "Deutsch &amp; Kunst", false},
      {"leading blank", " x", false},
      {"trailing blank", "x ", false},
      {"line feed inside", "a\nb", false},
      {"tab inside", "a\tb", false},
      {"delete character", "a\x7fz", false},
      {"C1 control", "a\xc2\x85z", false},
      {"invalid UTF-8", "a\xffz", false},
      {"leading non-ASCII letter", "\u00c4nderung", false},  // not promised either
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RendersUnchanged(c.value), c.unchanged);
    // Only a "yes" can be checked this way. A wrong "yes" would let a caller rely on a text that
    // the message does not show, while a "no" for a harmless value is allowed.
    if (c.unchanged) {
      EXPECT_EQ(HtmlToPlainText(MessageWithNote(c.value)), PlainWithNote(c.value));
    }
  }
  // Holds only values that the rendering really changes. "a < b" and the one with the delete
  // character get a "no" as well but render as they stand, so adding them here would fail.
  for (const char* changed :
       {"Raum <i>B2</i>", "Deutsch &amp; Kunst", " x", "x ", "a\nb", "a\xffz"}) {
    SCOPED_TRACE(changed);
    // For "x " the message shows "**x**", while PlainWithNote keeps the blank before the
    // asterisks, so the two differ.
    EXPECT_NE(HtmlToPlainText(MessageWithNote(changed)), PlainWithNote(changed));
  }
}

}  // namespace
}  // namespace vertretungsbot::message
