#include "html/html_document.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "html/gumbo_tree.hpp"
#include "html/parse_memory.hpp"
#include "html/parser_escape.hpp"

namespace vertretungsbot::html {
namespace {

// Each round parses the whole text once; ordinary input needs one round, or
// two when it holds noscript elements. Only noscript content that itself
// hides later noscript tags from the scripting-off parse needs more.
constexpr int kMaxParseRounds = 8;

constexpr std::string_view kNoscriptEndTag = "</noscript";

static_assert(alignof(GumboNode) <= ParseMemory::kAlignment &&
              alignof(GumboOutput) <= ParseMemory::kAlignment &&
              alignof(GumboAttribute) <= ParseMemory::kAlignment);

// One run of the parser and the memory it holds.
class ParseOutput {
 public:
  explicit ParseOutput(const std::string& text) {
    GumboOptions options = kGumboDefaultOptions;
    // Recording errors copies the stack of open elements each time: quadratic
    // memory on deeply nested input.
    options.max_errors = 0;
    options.allocator = &ParseMemory::Allocate;
    options.deallocator = &ParseMemory::Deallocate;
    options.userdata = &memory_;
    output_ = gumbo_parse_with_options(&options, text.data(), text.size());
  }

  const GumboOutput& operator*() const { return *output_; }
  const GumboOutput* operator->() const { return output_; }

 private:
  ParseMemory memory_;  // released with the parse, in place of gumbo_destroy_output
  GumboOutput* output_ = nullptr;
};

// Where the raw text that starts at `from` ends: at the next "</noscript"
// (any case) that the tokenizer takes for an end tag, or at the end.
std::size_t RawTextEnd(std::string_view text, std::size_t from) {
  for (std::size_t pos = text.find("</", from); pos != std::string_view::npos;
       pos = text.find("</", pos + 2)) {
    const std::size_t after = pos + kNoscriptEndTag.size();
    if (after >= text.size()) {
      break;  // a name that runs into the end is no end tag
    }
    bool nameMatches = true;
    for (std::size_t i = 2; i < kNoscriptEndTag.size(); ++i) {
      if (AsciiLower(text[pos + i]) != kNoscriptEndTag[i]) {
        nameMatches = false;
        break;
      }
    }
    const char next = text[after];
    if (nameMatches && (next == '\t' || next == '\n' || next == '\f' || next == '\r' ||
                        next == ' ' || next == '/' || next == '>')) {
      return pos;
    }
  }
  return text.size();
}

// A noscript element that is re-read as raw text. Positions are in the
// original text.
struct Conversion {
  std::size_t tagStart;      // the "<" of its start tag
  std::size_t contentStart;  // just behind the start tag
  std::size_t contentEnd;    // at its end tag, or the end of the text
  bool inHead;               // the "in head" rules took it (it stays a noscript)
};

// The original text with each conversion's start tag and content replaced:
// "<noembed>" is what the "in body" rules treat exactly like a scripting-on
// noscript, and an empty noscript is exactly that in the head. The content
// goes, so nothing in it reaches the tree; its end tag keeps its tail.
struct Rewritten {
  struct Segment {
    std::size_t at;      // in `text`
    std::size_t origin;  // in the original text
    std::size_t length;
  };
  std::string text;
  std::vector<std::size_t> conversionAt;  // where each conversion's element starts
  std::vector<Segment> copied;

  // The original position of text[at, at + length), when that stretch was
  // copied unchanged.
  std::optional<std::size_t> Origin(std::size_t at, std::size_t length) const {
    auto it = std::upper_bound(copied.begin(), copied.end(), at,
                               [](std::size_t value, const Segment& s) { return value < s.at; });
    if (it == copied.begin()) {
      return std::nullopt;
    }
    --it;
    if (at + length > it->at + it->length) {
      return std::nullopt;
    }
    return it->origin + (at - it->at);
  }
};

Rewritten Rewrite(std::string_view original, const std::vector<Conversion>& conversions) {
  Rewritten out;
  out.text.reserve(original.size());
  std::size_t pos = 0;
  auto copy = [&](std::size_t end) {
    if (end > pos) {
      out.copied.push_back({out.text.size(), pos, end - pos});
      out.text.append(original.substr(pos, end - pos));
    }
  };
  for (const Conversion& c : conversions) {
    copy(c.tagStart);
    out.conversionAt.push_back(out.text.size());
    out.text += c.inHead ? "<noscript>" : "<noembed>";
    if (c.contentEnd < original.size()) {
      out.text += c.inHead ? "</noscript" : "</noembed";
      pos = c.contentEnd + kNoscriptEndTag.size();
    } else {
      pos = original.size();
    }
  }
  copy(original.size());
  return out;
}

// The elements of one parse that the rounds look at.
struct Scan {
  const GumboNode* head = nullptr;
  std::unordered_map<std::size_t, const GumboNode*> noembedAt;
  std::unordered_map<std::size_t, const GumboNode*> noscriptAt;
  std::vector<const GumboNode*> noscripts;  // in source order
};

Scan ScanTree(const GumboOutput& output) {
  Scan scan;
  std::vector<const GumboNode*> pending{output.document};
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    if (IsElement(node)) {
      const GumboElement& element = node->v.element;
      if (scan.head == nullptr && IsHtmlElement(node, GUMBO_TAG_HEAD) &&
          IsHtmlElement(node->parent, GUMBO_TAG_HTML)) {
        scan.head = node;
      }
      if (element.original_tag.length > 0) {
        if (IsHtmlElement(node, GUMBO_TAG_NOSCRIPT)) {
          scan.noscriptAt.emplace(element.start_pos.offset, node);
          scan.noscripts.push_back(node);
        } else if (IsHtmlElement(node, GUMBO_TAG_NOEMBED)) {
          scan.noembedAt.emplace(element.start_pos.offset, node);
        }
      }
    }
    if (const GumboVector* children = Children(node)) {
      for (unsigned i = children->length; i > 0; --i) {
        pending.push_back(Child(*children, i - 1));
      }
    }
  }
  std::sort(scan.noscripts.begin(), scan.noscripts.end(),
            [](const GumboNode* a, const GumboNode* b) {
              return a->v.element.start_pos.offset < b->v.element.start_pos.offset;
            });
  return scan;
}

// The element that stands for conversion `c` at `at`, when the parse put it
// where a scripting-on parse puts the noscript; null otherwise (the
// conversion was a guess from a parse that had gone its own way before).
const GumboNode* ConvertedElement(const Scan& scan, const Conversion& c, std::size_t at) {
  if (c.inHead) {
    auto it = scan.noscriptAt.find(at);
    return (it != scan.noscriptAt.end() && it->second->parent == scan.head) ? it->second : nullptr;
  }
  auto it = scan.noembedAt.find(at);
  if (it == scan.noembedAt.end() || it->second->parent == scan.head) {
    return nullptr;
  }
  // A noembed that closes the head came where a noscript would have gone
  // into the head.
  if (scan.head != nullptr && scan.head->v.element.end_pos.offset == at) {
    return nullptr;
  }
  return it->second;
}

// The raw texts of the conversions, decoded by the parser itself: with "&" and
// "<" as character references, the data of a title element (RCDATA) comes out
// as the raw text would, with NUL, carriage returns and broken UTF-8 treated
// alike.
std::vector<std::string> DecodeRawTexts(std::string_view original,
                                        const std::vector<Conversion>& conversions) {
  std::string aux;
  for (const Conversion& c : conversions) {
    aux += "<title>";
    for (const char ch : original.substr(c.contentStart, c.contentEnd - c.contentStart)) {
      if (ch == '&') {
        aux += "&amp;";
      } else if (ch == '<') {
        aux += "&lt;";
      } else {
        aux += ch;
      }
    }
    aux += "</title>";
  }
  std::vector<std::string> texts;
  if (conversions.empty()) {
    return texts;
  }
  const ParseOutput output(aux);
  const Scan scan = ScanTree(*output);
  if (scan.head != nullptr) {
    const GumboVector& titles = scan.head->v.element.children;
    for (unsigned i = 0; i < titles.length; ++i) {
      const GumboNode* title = Child(titles, i);
      if (!IsHtmlElement(title, GUMBO_TAG_TITLE)) {
        continue;
      }
      std::string text;
      const GumboVector& parts = title->v.element.children;
      for (unsigned j = 0; j < parts.length; ++j) {
        const GumboNode* part = Child(parts, j);
        if (part->type == GUMBO_NODE_TEXT || part->type == GUMBO_NODE_WHITESPACE) {
          text += part->v.text.text;
        }
      }
      texts.push_back(std::move(text));
    }
  }
  texts.resize(conversions.size());
  return texts;
}

}  // namespace

// One parse: the text and the tree that points into it.
struct HtmlDocument::Tree {
  explicit Tree(std::string source) : text(std::move(source)), output(text) {}

  std::string text;
  ParseOutput output;
};

namespace {

// Where a frameset start tag took the place of the body, or npos. Whatever the
// body held is gone from the tree then, noscript elements among them.
std::size_t BodyReplacedAt(const GumboOutput& output) {
  const GumboNode* html = output.root;
  if (html == nullptr) {
    return std::string::npos;
  }
  const GumboVector& children = html->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const GumboNode* child = Child(children, i);
    if (IsHtmlElement(child, GUMBO_TAG_FRAMESET) && child->v.element.original_tag.length > 0) {
      return child->v.element.start_pos.offset;
    }
  }
  return std::string::npos;
}

}  // namespace

// The scripting-on tree agrees with the scripting-off tree up to the first
// noscript start tag that the tree builder sees. So each round parses the text
// with the conversions made so far and checks them in source order: all that
// stand where they belong, up to the first one that does not or the first
// noscript still parsed as markup, are right. That noscript is a real one
// (and its parent tells head from body); later ones are guesses for the next
// round to check.
HtmlDocument::HtmlDocument(std::string_view html) {
  std::string original = EscapeForParser(html, escapedAny_);
  // A noscript element needs its name in a start tag.
  const bool mayHoldNoscript = ContainsIgnoringAsciiCase(original, "noscript");
  std::vector<Conversion> conversions;
  Rewritten rewritten;
  if (!mayHoldNoscript) {
    // Nothing to convert: one parse, of the text itself.
    tree_ = std::make_unique<Tree>(std::move(original));
    ++parseCount_;
    return;
  }
  for (int round = 1;; ++round) {
    rewritten = Rewrite(original, conversions);
    tree_ = std::make_unique<Tree>(std::move(rewritten.text));
    ++parseCount_;
    // Once a frameset has replaced the body, no noscript counts any more; the
    // tree as it stood right before shows those that the body held.
    std::unique_ptr<Tree> beforeFrameset;
    const std::size_t framesetAt = BodyReplacedAt(*tree_->output);
    if (framesetAt != std::string::npos) {
      beforeFrameset = std::make_unique<Tree>(tree_->text.substr(0, framesetAt));
      ++parseCount_;
    }
    const Scan scan = ScanTree(*(beforeFrameset ? beforeFrameset : tree_)->output);

    std::size_t confirmed = 0;
    while (confirmed < conversions.size() &&
           ConvertedElement(scan, conversions[confirmed], rewritten.conversionAt[confirmed]) !=
               nullptr) {
      ++confirmed;
    }
    std::size_t divergence =
        confirmed < conversions.size() ? conversions[confirmed].tagStart : original.size() + 1;
    struct Candidate {
      std::size_t tagStart;
      std::optional<std::size_t> tagEnd;
      bool inHead;
    };
    std::vector<Candidate> candidates;
    for (const GumboNode* node : scan.noscripts) {
      const GumboElement& element = node->v.element;
      const std::size_t at = element.start_pos.offset;
      if (std::binary_search(rewritten.conversionAt.begin(), rewritten.conversionAt.end(), at)) {
        continue;
      }
      const std::optional<std::size_t> tagStart = rewritten.Origin(at, 1);
      if (!tagStart) {
        continue;
      }
      std::optional<std::size_t> tagEnd = rewritten.Origin(at, element.original_tag.length);
      if (tagEnd) {
        *tagEnd += element.original_tag.length;
      }
      candidates.push_back({*tagStart, tagEnd, node->parent == scan.head});
    }
    if (!candidates.empty()) {
      divergence = std::min(divergence, candidates.front().tagStart);
    }
    if (divergence > original.size()) {
      break;  // every conversion stands where it belongs and none is missing
    }

    while (!conversions.empty() && conversions.back().tagStart >= divergence) {
      conversions.pop_back();
    }
    if (round == kMaxParseRounds) {
      // Out of rounds: keep what is confirmed; later noscript elements stay
      // as the scripting-off parse has them.
      rewritten = Rewrite(original, conversions);
      tree_ = std::make_unique<Tree>(std::move(rewritten.text));
      ++parseCount_;
      break;
    }
    for (const Candidate& candidate : candidates) {
      const std::size_t previousEnd = conversions.empty() ? 0 : conversions.back().contentEnd;
      if (candidate.tagStart < divergence || candidate.tagStart < previousEnd ||
          !candidate.tagEnd) {
        continue;
      }
      conversions.push_back({candidate.tagStart, *candidate.tagEnd,
                             RawTextEnd(original, *candidate.tagEnd), candidate.inHead});
    }
  }

  if (conversions.empty()) {
    return;
  }
  // Elements that a frameset removed from the tree need no text.
  const Scan scan = ScanTree(*tree_->output);
  std::vector<std::string> texts = DecodeRawTexts(original, conversions);
  for (std::size_t i = 0; i < conversions.size(); ++i) {
    const GumboNode* element = ConvertedElement(scan, conversions[i], rewritten.conversionAt[i]);
    if (element != nullptr) {
      rawText_.emplace(element, escapedAny_ ? UnescapeParsed(texts[i]) : std::move(texts[i]));
    }
  }
}

HtmlDocument::~HtmlDocument() = default;

const GumboNode& HtmlDocument::Document() const { return *tree_->output->document; }

std::string HtmlDocument::Text(const GumboNode& textNode) const {
  const char* data = textNode.v.text.text;
  return escapedAny_ ? UnescapeParsed(data) : std::string(data);
}

std::optional<std::string> HtmlDocument::Attribute(const GumboNode& element,
                                                   std::string_view name) const {
  const GumboVector& attributes = element.v.element.attributes;
  for (unsigned i = 0; i < attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
    if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && name == attribute->name) {
      return escapedAny_ ? UnescapeParsed(attribute->value) : std::string(attribute->value);
    }
  }
  return std::nullopt;
}

const std::string* HtmlDocument::RawText(const GumboNode& element) const {
  auto it = rawText_.find(&element);
  return it == rawText_.end() ? nullptr : &it->second;
}

}  // namespace vertretungsbot::html
