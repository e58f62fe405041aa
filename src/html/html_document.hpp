#pragma once

#include <gumbo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vertretungsbot::html {

// An HTML text parsed as a complete document, with the tree that the HTML5
// algorithm gives when the scripting flag is set. The parser itself only knows
// the scripting-off tree, so each noscript element whose content is raw text
// with scripting on stands in the tree without children (possibly as a
// "noembed", which the rendering treats alike) and RawText gives its text.
// Control characters and noncharacters, which the parser alone would turn into
// U+FFFD, reach the tree escaped (parser_escape.hpp), so read character data
// through Text, Attribute and RawText only.
// Parsing never fails; the tree lives as long as the object.
class HtmlDocument {
 public:
  explicit HtmlDocument(std::string_view html);
  ~HtmlDocument();
  HtmlDocument(const HtmlDocument&) = delete;
  HtmlDocument& operator=(const HtmlDocument&) = delete;

  const GumboNode& Document() const;

  // The character data of a text node.
  std::string Text(const GumboNode& textNode) const;

  // The value of the element's first attribute `name` that has no namespace.
  std::optional<std::string> Attribute(const GumboNode& element, std::string_view name) const;

  // The raw text that a scripting-on parse puts into `element`, or null when
  // the element is none of the re-read noscript elements.
  const std::string* RawText(const GumboNode& element) const;

  // How often the whole text went through the parser.
  int ParseCount() const { return parseCount_; }

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
  std::unordered_map<const GumboNode*, std::string> rawText_;
  bool escapedAny_ = false;  // EscapeForParser changed the text
  int parseCount_ = 0;
};

}  // namespace vertretungsbot::html
