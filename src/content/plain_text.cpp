/*
 * Converts HTML to plain text with Markdown-like marks. HtmlToPlainText replaces tabs, parses the
 * result and lets a Renderer walk the tree on its own stack of frames. Enter turns a simple node
 * into text or pushes a frame for it; once a frame's children are done, Finish adds the marks of
 * its element and Deliver hands the text to the parent frame. Text thus flows from the leaves up
 * to the document. Frames point into the parsed tree, so the document must outlive the walk.
 */
#include "content/plain_text.hpp"

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "content/html_document.hpp"
#include "content/matrix_link.hpp"

namespace vertretungsbot::content {
namespace {

constexpr std::size_t kTabWidth = 4;
constexpr std::string_view kLineBreakText = "\n";
constexpr std::string_view kHorizontalRuleText = "\n---\n";

// Gumbo gives "template" its own node type, but keeps its data in v.element like any other
// element's.
bool IsElement(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool IsText(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

bool Is(const GumboNode* node, GumboTag tag) {
  return IsElement(node) && node->v.element.tag == tag;
}

// The elements that Deliver sets apart with a line feed on either side. Two paragraphs "a" and "b"
// become "a", an empty line and "b" once the outer line feeds are trimmed.
bool IsBlock(const GumboNode* node) {
  if (!IsElement(node)) {
    return false;
  }
  switch (node->v.element.tag) {
    case GUMBO_TAG_P:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_TABLE:
      return true;
    default:
      return false;
  }
}

const GumboNode* Child(const GumboVector& children, unsigned index) {
  return static_cast<const GumboNode*>(children.data[index]);
}

// Length of the White_Space character at text[pos] (forwards), or 0.
std::size_t WhiteSpaceAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  // Read without a check, so `pos` must be less than the text's size.
  const unsigned char b0 = byte(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) {
    return 1;
  }
  if (left >= 2 && b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
    return 2;  // U+0085, U+00A0
  }
  // The remaining characters all take three bytes in UTF-8.
  if (left < 3) {
    return 0;
  }
  const unsigned char b1 = byte(1);
  const unsigned char b2 = byte(2);
  const bool isWhiteSpace =
      (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) ||                   // U+1680
      (b0 == 0xE2 && b1 == 0x80 && b2 >= 0x80 && b2 <= 0x8A) ||     // U+2000..U+200A
      (b0 == 0xE2 && b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9)) ||   // U+2028, U+2029
      (b0 == 0xE2 && b1 == 0x80 && b2 == 0xAF) ||                   // U+202F
      (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) ||                   // U+205F
      (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80);                     // U+3000
  return isWhiteSpace ? 3 : 0;
}

// Length of the White_Space character that ends text[0, end), or 0.
std::size_t WhiteSpaceBefore(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    // The length must match exactly, so that the character ends at `end`. For a blank followed by
    // a two-byte letter, length 3 finds the blank, but its length is 1, so nothing is trimmed.
    if (WhiteSpaceAt(text.substr(0, end), end - length) == length) {
      return length;
    }
  }
  return 0;
}

void Trim(std::string& text) {
  std::size_t end = text.size();
  for (std::size_t n = 0; end > 0 && (n = WhiteSpaceBefore(text, end)) > 0;) {
    end -= n;
  }
  std::size_t begin = 0;
  for (std::size_t n = 0; begin < end && (n = WhiteSpaceAt(text, begin)) > 0;) {
    begin += n;
  }
  // The tail goes first: `end` is an offset into the untrimmed text and would be wrong once the
  // front is erased. A text of white space alone becomes empty.
  text.erase(end);
  text.erase(0, begin);
}

// Line feeds are dropped, not turned into blanks: "a", a line feed and "b" give "ab" unless they
// are kept.
std::string TextNodeText(std::string_view data, bool keepLineFeeds) {
  if (keepLineFeeds) {
    return std::string(data);
  }
  std::string out;
  out.reserve(data.size());
  for (const char c : data) {
    if (c != '\n') {
      out += c;
    }
  }
  return out;
}

// Gives 1 for 0 too, which ListText needs for an ordered list without children: 1 + 0 - 1.
std::size_t DecimalDigits(std::int64_t number) {
  std::size_t digits = 1;
  for (; number >= 10; number /= 10) {
    ++digits;
  }
  return digits;
}

// An ordered list's first number: its "start" attribute as a whole number of
// at least 1 (digits, optionally after "+"), else 1; also 1 when the numbers
// of its `childCount` places would not fit into 64 bits.
std::int64_t StartNumber(const std::optional<std::string>& value, std::int64_t childCount) {
  if (!value) {
    return 1;
  }
  std::string_view digits(*value);
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
  }
  if (digits.empty()) {
    return 1;
  }
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t start = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return 1;
    }
    const int digit = c - '0';
    // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 read so
    // far, a 7 still fits and an 8 does not.
    if (start > (kMax - digit) / 10) {
      return 1;
    }
    start = start * 10 + digit;
  }
  if (start < 1 || (childCount > 0 && start > kMax - (childCount - 1))) {
    return 1;
  }
  return start;
}

// Child nodes as the document model counts them: the parser may leave
// adjacent text nodes apart (foster parenting) that the model joins.
std::int64_t ChildNodeCount(const GumboVector& children) {
  std::int64_t count = 0;
  for (unsigned i = 0; i < children.length; ++i) {
    if (i > 0 && IsText(Child(children, i)) && IsText(Child(children, i - 1))) {
      continue;
    }
    ++count;
  }
  return count;
}

std::string ListText(const HtmlDocument& document, const GumboNode* list,
                     const std::vector<std::string>& items) {
  std::size_t width = 0;
  std::int64_t number = 1;
  const bool ordered = Is(list, GUMBO_TAG_OL);
  if (ordered) {
    const std::int64_t childCount = ChildNodeCount(list->v.element.children);
    number = StartNumber(document.Attribute(*list, "start"), childCount);
    // The width of the highest number the children could need. For start 9 and three children that
    // is 11, so width is 2 and the first item begins with "9.", then two blanks.
    width = DecimalDigits(number + childCount - 1);
  }
  // As wide as the marker: the number's width plus point and blank, or just the two characters of
  // "* ".
  const std::string indent(width + 2, ' ');
  std::string out;
  // Only items advance the number, while the width counts other children too, such as white space
  // between items; the column can therefore be wider than the numbers shown need.
  for (std::size_t k = 0; k < items.size(); ++k, ++number) {
    if (k > 0) {
      out += '\n';
    }
    if (ordered) {
      out += std::to_string(number);
      out += ". ";
      out.append(width - DecimalDigits(number), ' ');
    } else {
      out += "* ";
    }
    for (const char c : items[k]) {
      out += c;
      if (c == '\n') {
        // Later lines of an item, nested lists included, line up under its first letter.
        out += indent;
      }
    }
  }
  return out;
}

// Marks every line, empty ones too, so that a quote with several paragraphs stays one quote;
// nested quotes gain one mark per level.
std::string QuoteText(const std::string& text) {
  std::string out = "> ";
  for (const char c : text) {
    out += c;
    if (c == '\n') {
      out += "> ";
    }
  }
  return out;
}

// How a frame joins the texts of the children it walks.
enum class Join {
  kSibling,  // block elements set apart by line feeds, the whole trimmed
  kRaw,      // concatenated as they are
  kItems,    // only "li" children, each kept apart
};

// One node whose children are being converted; the walk keeps these on an
// explicit stack, as values may nest far deeper than the call stack allows.
struct Frame {
  // The element that gets the marks. It need not be the parent of `children`: for a "pre" with a
  // "code" inside, those are the children of the "code".
  const GumboNode* node;
  const GumboVector* children;
  Join join;
  // Handed down to descendants, so text deep inside a "pre" keeps its line feeds as well.
  bool keepLineFeeds;
  std::string language;  // of a "pre" element
  // The index of the next child to visit, which lets the walk resume here after a child's frame is
  // popped.
  unsigned next = 0;
  std::string text;
  // Filled only under Join::kItems; the other modes collect in `text`.
  std::vector<std::string> items;
};

class Renderer {
 public:
  explicit Renderer(const HtmlDocument& document) : document_(document) {}

  std::string Run() {
    const GumboNode& root = document_.Document();
    frames_.push_back(Frame{&root, &root.v.document.children, Join::kSibling, false, {}, 0, {}, {}});
    std::string result;
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next < frame.children->length) {
        // The index moves on before Enter is called, since a push there can reallocate the stack
        // and leave `frame` dangling.
        const GumboNode* child = Child(*frame.children, frame.next++);
        if (frame.join == Join::kItems && !Is(child, GUMBO_TAG_LI)) {
          continue;  // counted for the numbers, but no item
        }
        Enter(child, frame.keepLineFeeds);  // may move `frame`
        continue;
      }
      // The text and the node are taken out before the pop destroys the frame; after it, the top
      // of the stack is the parent that receives them.
      std::string text = Finish(frame);
      const GumboNode* node = frame.node;
      frames_.pop_back();
      if (frames_.empty()) {
        result = std::move(text);
      } else {
        Deliver(frames_.back(), node, text);
      }
    }
    return result;
  }

 private:
  // Converts a node whose text needs no walk at once; pushes a frame for any
  // other.
  void Enter(const GumboNode* node, bool keepLineFeeds) {
    // Valid only until something is pushed, so each branch either delivers to it or pushes, never
    // a delivery after a push.
    Frame& parent = frames_.back();
    if (IsText(node)) {
      Deliver(parent, node, TextNodeText(document_.Text(*node), keepLineFeeds));
      return;
    }
    if (!IsElement(node)) {
      Deliver(parent, node, {});  // comments and the like
      return;
    }
    // An element with a raw text is treated as a leaf: its children are not walked, and it gets no
    // marks because Finish never sees it.
    if (const std::string* raw = document_.RawText(*node)) {
      std::string text = TextNodeText(*raw, keepLineFeeds);
      Trim(text);
      Deliver(parent, node, text);
      return;
    }
    const GumboVector& children = node->v.element.children;
    switch (node->v.element.tag) {
      case GUMBO_TAG_BR:
        Deliver(parent, node, std::string(kLineBreakText));
        return;
      case GUMBO_TAG_HR:
        Deliver(parent, node, std::string(kHorizontalRuleText));
        return;
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6:
        Push(node, &children, Join::kRaw, keepLineFeeds);
        return;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        Push(node, &children, Join::kItems, keepLineFeeds);
        return;
      case GUMBO_TAG_PRE: {
        const GumboNode* first = children.length > 0 ? Child(children, 0) : nullptr;
        if (first != nullptr && Is(first, GUMBO_TAG_CODE)) {
          // Walks the children of the "code" directly, so that no backticks of its own end up
          // inside the fence.
          Push(node, &first->v.element.children, Join::kRaw, true);
          const std::optional<std::string> classes = document_.Attribute(*first, "class");
          constexpr std::string_view kPrefix = "language-";
          // Follows the push because the language is stored in the new frame. A class of
          // "language-cpp" gives "cpp"; a value shorter than the prefix simply compares unequal.
          if (classes && classes->compare(0, kPrefix.size(), kPrefix) == 0) {
            frames_.back().language = classes->substr(kPrefix.size());
          }
        } else {
          Push(node, &children, Join::kRaw, true);
        }
        return;
      }
      default:
        // Covers inline elements, list items, quotes and unknown elements. Their text is trimmed
        // before marks are added, so bold text with blanks around it becomes "**x**".
        Push(node, &children, Join::kSibling, keepLineFeeds);
        return;
    }
  }

  void Push(const GumboNode* node, const GumboVector* children, Join join, bool keepLineFeeds) {
    frames_.push_back(Frame{node, children, join, keepLineFeeds, {}, 0, {}, {}});
  }

  static void Deliver(Frame& parent, const GumboNode* child, const std::string& text) {
    switch (parent.join) {
      case Join::kSibling:
        // The line feeds are added to those already in the text: a rule between "a" and "b" ends
        // up with an empty line above and below it.
        if (IsBlock(child)) {
          parent.text += '\n';
          parent.text += text;
          parent.text += '\n';
        } else {
          parent.text += text;
        }
        return;
      case Join::kRaw:
        parent.text += text;
        return;
      case Join::kItems:
        // Kept apart because ListText has to number and indent each item by itself.
        parent.items.push_back(text);
        return;
    }
  }

  std::string Finish(Frame& frame) const {
    std::string& x = frame.text;
    // Raw frames are left untrimmed, which preserves the indentation of the first line in a "pre".
    if (frame.join == Join::kSibling) {
      Trim(x);
    }
    const GumboNode* node = frame.node;
    // Must come before the switch: a document node has no v.element to read.
    if (node->type == GUMBO_NODE_DOCUMENT) {
      return std::move(x);
    }
    switch (node->v.element.tag) {
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG:
        return "**" + x + "**";
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
        return "_" + x + "_";
      case GUMBO_TAG_S:
      case GUMBO_TAG_STRIKE:
      case GUMBO_TAG_DEL:
        return "~~" + x + "~~";
      case GUMBO_TAG_TT:
      case GUMBO_TAG_CODE:
        return "`" + x + "`";
      case GUMBO_TAG_H1:
      case GUMBO_TAG_H2:
      case GUMBO_TAG_H3:
      case GUMBO_TAG_H4:
      case GUMBO_TAG_H5:
      case GUMBO_TAG_H6: {
        // Gumbo lists H1 to H6 one after another, so the distance from H1 gives the level: H3 is 2
        // + 1, or "###".
        const auto level = static_cast<std::size_t>(node->v.element.tag - GUMBO_TAG_H1) + 1;
        return std::string(level, '#') + " " + x;
      }
      case GUMBO_TAG_A: {
        return LinkText(x, document_.Attribute(*node, "href").value_or(""));
      }
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        return ListText(document_, node, frame.items);
      case GUMBO_TAG_BLOCKQUOTE:
        return QuoteText(x);
      case GUMBO_TAG_PRE:
        // The closing fence needs a line of its own; a text that already ends in a line feed gets
        // no second one.
        if (x.empty() || x.back() != '\n') {
          x += '\n';
        }
        return "```" + frame.language + "\n" + x + "```";
      default:
        return std::move(x);
    }
  }

  const HtmlDocument& document_;
  // The path from the document, at the bottom, to the element being converted; it is empty again
  // when Run returns.
  std::vector<Frame> frames_;
};

// Each tab becomes a fixed number of blanks, whatever its column. This runs on the source before
// parsing, so it reaches "pre" text and attribute values too.
std::string ReplaceTabs(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  for (const char c : html) {
    if (c == '\t') {
      out.append(kTabWidth, ' ');
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string HtmlToPlainText(std::string_view html) {
  const HtmlDocument document(ReplaceTabs(html));
  return Renderer(document).Run();
}

}  // namespace vertretungsbot::content
