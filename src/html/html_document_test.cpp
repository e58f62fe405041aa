#include "html/html_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/gumbo_tree.hpp"

namespace vertretungsbot::html {
namespace {

// The raw texts of the re-read noscript elements, in tree order.
std::vector<std::string> RawTexts(const HtmlDocument& document) {
  std::vector<std::string> texts;
  std::vector<const GumboNode*> pending{&document.Document()};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (const std::string* raw = document.RawText(*node)) {
      texts.push_back(*raw);
    }
    if (const GumboVector* children = Children(node)) {
      for (unsigned i = children->length; i > 0; --i) {
        pending.push_back(Child(*children, i - 1));
      }
    }
  }
  return texts;
}

TEST(HtmlDocument, ParsesOnceWithoutNoscript) {
  const HtmlDocument document("<b>a</b><br><!-- <noscript> --><p>b");
  EXPECT_EQ(document.ParseCount(), 1);
  EXPECT_TRUE(RawTexts(document).empty());
}

TEST(HtmlDocument, RawTextsInHeadAndBody) {
  const HtmlDocument document(
      "<noscript>a<p></noscript><b>x</b><noscript a=1>&amp;</noscript>"
      "<noscript></noscript><NOSCRIPT>b\r\nc");
  EXPECT_EQ(RawTexts(document), (std::vector<std::string>{"a<p>", "&amp;", "", "b\nc"}));
  EXPECT_EQ(document.ParseCount(), 2);
}

// Each noscript whose content hides the next one from the scripting-off parse
// costs a round; the rounds stop at a bound, keeping what they confirmed.
TEST(HtmlDocument, RoundsAreBounded) {
  std::string chain = "x";
  for (int i = 0; i < 3; ++i) {
    chain += "<noscript><!--</noscript>";
  }
  const HtmlDocument few(chain);
  EXPECT_EQ(RawTexts(few), (std::vector<std::string>(3, "<!--")));
  EXPECT_EQ(few.ParseCount(), 4);

  for (int i = 0; i < 40; ++i) {
    chain += "<noscript><!--</noscript>";
  }
  const HtmlDocument many(chain);
  EXPECT_LE(many.ParseCount(), 9);
  const std::vector<std::string> texts = RawTexts(many);
  ASSERT_GE(texts.size(), 5U);
  EXPECT_EQ(texts.front(), "<!--");
}

}  // namespace
}  // namespace vertretungsbot::html
