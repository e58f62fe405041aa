/*
 * Renders HTML as plain text with Markdown-like markers. HtmlToPlainText replaces tabs, parses the
 * text and lets Renderer walk the tree depth first with its own stack of frames. Enter turns a
 * node into text at once or pushes a frame for its children; when a frame runs out of children,
 * Finish adds the element's markers and Deliver hands the text to the frame below. That frame's
 * Join decides how the text is taken in. RendersUnchanged stands apart from the walk and judges a
 * value by its bytes alone.
 */
#include "message/plain_text.hpp"

#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "html/gumbo_tree.hpp"
#include "html/html_document.hpp"
#include "message/lines.hpp"
#include "message/matrix_link.hpp"

namespace vertretungsbot::message {
namespace {

constexpr std::size_t kTabWidth = 4;
constexpr std::string_view kLineBreakText = "\n";
constexpr std::string_view kHorizontalRuleText = "\n---\n";

bool IsText(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
         node->type == GUMBO_NODE_CDATA;
}

bool Is(const GumboNode* node, GumboTag tag) {
  return html::IsElement(node) && node->v.element.tag == tag;
}

static_assert(GUMBO_TAG_H6 - GUMBO_TAG_H1 == 5, "the heading tags are consecutive");

// 1 to 6 for the elements "h1" to "h6", 0 for every other element.
std::size_t HeadingLevel(const GumboNode* node) {
  // Reads the element part of the node's union, so callers must rule out text and document nodes
  // first.
  const GumboTag tag = node->v.element.tag;
  if (tag < GUMBO_TAG_H1 || tag > GUMBO_TAG_H6) {
    return 0;
  }
  return static_cast<std::size_t>(tag - GUMBO_TAG_H1) + 1;
}

// Decides which children Deliver sets apart with line feeds under a kSibling frame. "li" is not
// among them, as ListText places the items.
bool IsBlock(const GumboNode* node) {
  if (!html::IsElement(node)) {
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

// Outside "pre", line feeds in the source vanish without leaving a space: "a\nb" becomes "ab".
// Line breaks come from "br" and from block elements instead.
Lines TextNodeText(std::string_view data, bool keepLineFeeds) {
  if (keepLineFeeds) {
    return Lines(data);
  }
  std::string out;
  out.reserve(data.size());
  for (const char c : data) {
    if (c != '\n') {
      out += c;
    }
  }
  return Lines(out);
}

// Anything below 10 counts as one digit, 0 included. ListText needs that for an ordered list
// without children, where 1 + (0 - 1) = 0 still gives a width of 1.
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
    // Tested before the multiplication, since signed overflow is undefined. The division rounds
    // down, so a start that passes keeps start * 10 + digit within kMax.
    if (start > (kMax - digit) / 10) {
      return 1;
    }
    start = start * 10 + digit;
  }
  // "0" ends here and gives 1. The limit is written as a subtraction so that start + (childCount -
  // 1) is not computed before it is known to fit.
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
    // A run of neighbouring text nodes counts once: "li", text, text, "li" gives 3.
    if (i > 0 && IsText(html::Child(children, i)) && IsText(html::Child(children, i - 1))) {
      continue;
    }
    ++count;
  }
  return count;
}

Lines ListText(const html::HtmlDocument& document, const GumboNode* list,
               std::vector<Lines>& items) {
  std::size_t width = 0;
  std::int64_t start = 1;
  const bool ordered = Is(list, GUMBO_TAG_OL);
  if (ordered) {
    const std::int64_t childCount = ChildNodeCount(list->v.element.children);
    start = StartNumber(document.Attribute(*list, "start"), childCount);
    // The width comes from all child nodes, not from the items alone. A list that starts at 1 and
    // has five items with six white-space texts around them has 11 nodes, so the width is 2 and
    // the first item begins with "1." and two spaces.
    width = DecimalDigits(start + (childCount - 1));
  }
  // The 2 covers ". " or "* ", so the later lines of an item start under its text. An unordered
  // list keeps width 0 and indents by two.
  const std::string indent(width + 2, ' ');
  Lines out;
  for (std::size_t k = 0; k < items.size(); ++k) {
    Lines& item = items[k];
    // Done for each item before the join, so that its first line, which gets the number or
    // asterisk, stays without an indent.
    item.PrefixContinuationLines(indent);
    if (ordered) {
      const std::int64_t number = start + static_cast<std::int64_t>(k);
      // The padding can't fall below zero: there are no more items than counted child nodes, so
      // number is at most the one that set the width.
      item.Prepend(std::to_string(number) + ". " + std::string(width - DecimalDigits(number), ' '));
    } else {
      item.Prepend("* ");
    }
    if (k > 0) {
      out.Append("\n");
    }
    out.Append(std::move(item));
  }
  return out;
}

Lines QuoteText(Lines x) {
  if (x.Empty()) {
    return Lines("> ");
  }
  x.PrefixContinuationLines("> ");
  x.Prepend("> ");
  return x;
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
  const GumboNode* node;
  // Not necessarily the node's own children: for a "pre" that begins with "code" these are the
  // children of the "code".
  const GumboVector* children;
  Join join;
  bool keepLineFeeds;
  std::string language;  // of a "pre" element
  unsigned next = 0;
  // Filled under kSibling and kRaw; a kItems frame collects in items instead.
  Lines text;
  std::vector<Lines> items;
};

class Renderer {
 public:
  explicit Renderer(const html::HtmlDocument& document) : document_(document) {}

  std::string Run() {
    const GumboNode& root = document_.Document();
    frames_.push_back(
        Frame{&root, &root.v.document.children, Join::kSibling, false, {}, 0, Lines(), {}});
    Lines result;
    while (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame.next < frame.children->length) {
        // The index moves on before Enter, because a push may reallocate frames_ and leave `frame`
        // dangling.
        const GumboNode* child = html::Child(*frame.children, frame.next++);
        if (frame.join == Join::kItems && !Is(child, GUMBO_TAG_LI)) {
          continue;  // counted for the numbers, but no item
        }
        Enter(child, frame.keepLineFeeds);  // may move `frame`
        continue;
      }
      Lines text = Finish(frame);
      // Read before pop_back destroys the frame; Deliver needs the node to see whether it is a
      // block.
      const GumboNode* node = frame.node;
      frames_.pop_back();
      if (frames_.empty()) {
        result = std::move(text);
      } else {
        Deliver(frames_.back(), node, std::move(text));
      }
    }
    return result.Str();
  }

 private:
  // Converts a node whose text needs no walk at once; pushes a frame for any
  // other.
  void Enter(const GumboNode* node, bool keepLineFeeds) {
    Frame& parent = frames_.back();
    if (IsText(node)) {
      Deliver(parent, node, TextNodeText(document_.Text(*node), keepLineFeeds));
      return;
    }
    if (!html::IsElement(node)) {
      Deliver(parent, node, Lines());  // comments and the like
      return;
    }
    // Such elements get no markers, and their text is trimmed here even under a kRaw parent, which
    // trims nothing itself.
    if (const std::string* raw = document_.RawText(*node)) {
      Lines text = TextNodeText(*raw, keepLineFeeds);
      text.Trim();
      Deliver(parent, node, std::move(text));
      return;
    }
    const GumboVector& children = node->v.element.children;
    if (HeadingLevel(node) > 0) {
      // kRaw leaves out both the trimming and the line feeds around blocks, so spaces at the ends
      // of a heading stay.
      Push(node, &children, Join::kRaw, keepLineFeeds);
      return;
    }
    switch (node->v.element.tag) {
      case GUMBO_TAG_BR:
        Deliver(parent, node, Lines(kLineBreakText));
        return;
      case GUMBO_TAG_HR:
        Deliver(parent, node, Lines(kHorizontalRuleText));
        return;
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        Push(node, &children, Join::kItems, keepLineFeeds);
        return;
      case GUMBO_TAG_PRE: {
        const GumboNode* first = children.length > 0 ? html::Child(children, 0) : nullptr;
        if (first != nullptr && Is(first, GUMBO_TAG_CODE)) {
          // Stepping over the "code" element keeps its backticks out of the fence. Children of the
          // "pre" behind it are not rendered.
          Push(node, &first->v.element.children, Join::kRaw, true);
          const std::optional<std::string> classes = document_.Attribute(*first, "class");
          constexpr std::string_view kPrefix = "language-";
          if (classes && classes->compare(0, kPrefix.size(), kPrefix) == 0) {
            // Push has made the new frame the last one, so back() belongs to this "pre". The class
            // "language-cpp" gives "cpp"; a value that begins with another class name leaves the
            // language empty.
            frames_.back().language = classes->substr(kPrefix.size());
          }
        } else {
          Push(node, &children, Join::kRaw, true);
        }
        return;
      }
      default:
        Push(node, &children, Join::kSibling, keepLineFeeds);
        return;
    }
  }

  void Push(const GumboNode* node, const GumboVector* children, Join join, bool keepLineFeeds) {
    frames_.push_back(Frame{node, children, join, keepLineFeeds, {}, 0, Lines(), {}});
  }

  static void Deliver(Frame& parent, const GumboNode* child, Lines&& text) {
    switch (parent.join) {
      case Join::kSibling:
        if (IsBlock(child)) {
          // Each block brings a line feed on both sides, so text "a", a block "b" and a block "c"
          // join to "a\nb\n\nc\n". The trim in Finish then removes the one at the end.
          text.PrependLine("");
          text.Append("\n");
        }
        parent.text.Append(std::move(text));
        return;
      case Join::kRaw:
        parent.text.Append(std::move(text));
        return;
      case Join::kItems:
        parent.items.push_back(std::move(text));
        return;
    }
  }

  // Moves the text out of the frame, so it may run only once for each frame.
  Lines Finish(Frame& frame) const {
    Lines& x = frame.text;
    if (frame.join == Join::kSibling) {
      // Comes before the markers, so "<b> x </b>" gives "**x**" and not markers around spaces.
      x.Trim();
    }
    const GumboNode* node = frame.node;
    // Has to come before HeadingLevel and the switch, as a document node has no element part to
    // read.
    if (node->type == GUMBO_NODE_DOCUMENT) {
      return std::move(x);
    }
    if (const std::size_t level = HeadingLevel(node)) {
      x.Prepend(std::string(level, '#') + " ");
      return std::move(x);
    }
    const auto enclose = [&x](std::string_view marker) {
      // Empty text gets its markers too: "<b></b>" becomes "****".
      x.Prepend(marker);
      x.Append(marker);
      return std::move(x);
    };
    switch (node->v.element.tag) {
      case GUMBO_TAG_B:
      case GUMBO_TAG_STRONG:
        return enclose("**");
      case GUMBO_TAG_I:
      case GUMBO_TAG_EM:
        return enclose("_");
      case GUMBO_TAG_S:
      case GUMBO_TAG_STRIKE:
      case GUMBO_TAG_DEL:
        return enclose("~~");
      case GUMBO_TAG_TT:
      case GUMBO_TAG_CODE:
        return enclose("`");
      case GUMBO_TAG_A:
        // Without an href the empty string makes LinkText return the text unchanged.
        return LinkText(std::move(x), document_.Attribute(*node, "href").value_or(""));
      case GUMBO_TAG_UL:
      case GUMBO_TAG_OL:
        return ListText(document_, node, frame.items);
      case GUMBO_TAG_BLOCKQUOTE:
        return QuoteText(std::move(x));
      case GUMBO_TAG_PRE:
        // The closing fence needs a line of its own. Code such as "x\n" brings the line feed with
        // it, and another would leave an empty line before the fence.
        if (!x.EndsWithLineFeed()) {
          x.Append("\n");
        }
        x.PrependLine("```" + frame.language);
        x.Append("```");
        return std::move(x);
      default:
        return std::move(x);
    }
  }

  const html::HtmlDocument& document_;
  std::vector<Frame> frames_;
};

// Works on the source before it is parsed, so tabs inside "pre" and in attribute values become
// four spaces too.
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
  if (html.find('\t') == std::string_view::npos) {
    const html::HtmlDocument document(html);  // no copy of the text for the common case
    return Renderer(document).Run();
  }
  const html::HtmlDocument document(ReplaceTabs(html));
  return Renderer(document).Run();
}

bool RendersUnchanged(std::string_view value) {
  if (value.empty()) {
    return true;
  }
  // Bytes of multi-byte characters fail here whether char is signed or not, since such a character
  // at an end may be white space. So "Grün" passes the whole check, while "Café" is turned down
  // for its last byte.
  const auto visibleAscii = [](char c) { return c > ' ' && c < '\x7f'; };
  if (!visibleAscii(value.front()) || !visibleAscii(value.back())) {
    return false;  // white space there is trimmed
  }
  for (std::size_t pos = 0; pos < value.size();) {
    const auto byte = static_cast<unsigned char>(value[pos]);
    if (byte < 0x80U) {
      // The control characters include tab and line feed, which the rendering changes; "<" and "&"
      // may start a tag or a character reference.
      if (byte < 0x20U || byte == 0x7fU || byte == '<' || byte == '&') {
        return false;
      }
      ++pos;
      continue;
    }
    const std::size_t length = utf8::SequenceLength(value, pos);
    // Invalid bytes and C1 controls may not come through as they stand.
    if (length == 0 || (byte == 0xc2U && static_cast<unsigned char>(value[pos + 1]) < 0xa0U)) {
      return false;
    }
    pos += length;
  }
  return true;
}

}  // namespace vertretungsbot::message
