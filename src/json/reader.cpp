#include "json/reader.hpp"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/digits.hpp"
#include "common/utf8.hpp"

namespace vertretungsbot::json {
namespace {

constexpr char kUnexpectedEnd[] = "unexpected end of JSON input";

// The character at text[pos] in single quotes, readable in a log line even
// when it is a control character or a stray byte.
std::string QuoteCharacter(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  char buffer[16];
  switch (text[pos]) {
    case '\'':
      return "'\\''";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    default:
      break;
  }
  if (byte >= 0x20U && byte < 0x7FU) {
    return std::string{'\'', text[pos], '\''};
  }
  const std::size_t length = utf8::SequenceLength(text, pos);
  if (byte < 0x80U || length == 0) {
    std::snprintf(buffer, sizeof buffer, "'\\x%02x'", static_cast<unsigned>(byte));
    return buffer;
  }
  const char32_t codePoint = utf8::DecodeAt(text, pos, length);
  if (codePoint < 0xA0 || codePoint == 0x2028 || codePoint == 0x2029 || codePoint == 0xFEFF) {
    std::snprintf(buffer, sizeof buffer, "'\\u%04x'", static_cast<unsigned>(codePoint));
    return buffer;
  }
  std::string quoted(1, '\'');
  quoted.append(text, pos, length);
  quoted.push_back('\'');
  return quoted;
}

// Walks the input once, without recursion: `open_` holds the kinds of the
// containers not yet closed, innermost last.
class Parser {
 public:
  Parser(std::string_view text, Handler& handler)
      : text_(text), data_(text.data()), size_(text.size()), handler_(handler) {}

  Result<void> Run() {
    for (;;) {
      VB_TRY(ParseValue());
      // The value is complete; close containers until one holds another child.
      for (;;) {
        if (open_.empty()) {
          SkipWhiteSpace();
          if (pos_ < size_) {
            return Failure("after top-level value");
          }
          return {};
        }
        bool more = false;
        VB_TRY_ASSIGN(more, Continue(open_.back()));
        if (more) {
          break;
        }
        open_.pop_back();
        handler_.EndContainer();
      }
    }
  }

  // Where the parse stopped: after a failure, the offending character or the end.
  std::size_t Position() const { return pos_ < size_ ? pos_ : size_; }

 private:
  bool AtEnd() const { return pos_ >= size_; }

  void SkipWhiteSpace() {
    while (pos_ < size_ && (data_[pos_] == ' ' || data_[pos_] == '\n' || data_[pos_] == '\r' ||
                            data_[pos_] == '\t')) {
      ++pos_;
    }
  }

  // The error for the character at pos_, or for the early end.
  tl::unexpected<Error> Failure(std::string_view context) const {
    if (AtEnd()) {
      return Fail(kUnexpectedEnd);
    }
    return Fail("invalid character " + QuoteCharacter(text_, pos_) + " " + std::string(context));
  }

  // Parses one value. A container is only opened: Continue reads its children.
  Result<void> ParseValue() {
    SkipWhiteSpace();
    if (AtEnd()) {
      return Fail(kUnexpectedEnd);
    }
    switch (data_[pos_]) {
      case '{':
        return Open(Kind::kObject);
      case '[':
        return Open(Kind::kArray);
      case '"':
        scratch_.clear();
        VB_TRY(ParseString(scratch_));
        handler_.Scalar(Kind::kString, false, scratch_);
        return {};
      case 't':
        return ParseLiteral("true", Kind::kBool, true);
      case 'f':
        return ParseLiteral("false", Kind::kBool, false);
      case 'n':
        return ParseLiteral("null", Kind::kNull, false);
      default:
        if (data_[pos_] == '-' || IsAsciiDigit(data_[pos_])) {
          VB_TRY(ParseNumber(scratch_));
          handler_.Scalar(Kind::kNumber, false, scratch_);
          return {};
        }
        return Failure("looking for beginning of value");
    }
  }

  Result<void> Open(Kind kind) {
    if (open_.size() >= kMaxDepth) {
      return Fail("JSON nesting exceeds the maximum depth of " + std::to_string(kMaxDepth));
    }
    ++pos_;
    open_.push_back(kind);
    first_ = true;
    handler_.BeginContainer(kind);
    return {};
  }

  // After a child of the innermost container (or right after its opening
  // bracket): true when another child follows, false once it is closed.
  Result<bool> Continue(Kind container) {
    const bool first = first_;
    first_ = false;
    SkipWhiteSpace();
    const bool isObject = container == Kind::kObject;
    const char close = isObject ? '}' : ']';
    if (!AtEnd() && data_[pos_] == close) {
      ++pos_;
      return false;
    }
    if (!first) {
      if (AtEnd() || data_[pos_] != ',') {
        return Failure(isObject ? "after object key:value pair" : "after array element");
      }
      ++pos_;
    }
    if (!isObject) {
      return true;
    }
    SkipWhiteSpace();
    if (AtEnd() || data_[pos_] != '"') {
      return Failure("looking for beginning of object key string");
    }
    scratch_.clear();
    VB_TRY(ParseString(scratch_));
    SkipWhiteSpace();
    if (AtEnd() || data_[pos_] != ':') {
      return Failure("after object key");
    }
    ++pos_;
    handler_.Key(scratch_);
    return true;
  }

  Result<void> ParseLiteral(std::string_view literal, Kind kind, bool boolean) {
    for (std::size_t i = 0; i < literal.size(); ++i, ++pos_) {
      if (AtEnd() || data_[pos_] != literal[i]) {
        return Failure("in literal " + std::string(literal) + " (expecting '" +
                       std::string(1, literal[i]) + "')");
      }
    }
    scratch_.clear();
    handler_.Scalar(kind, boolean, scratch_);
    return {};
  }

  Result<void> ParseNumber(std::string& out) {
    const std::size_t start = pos_;
    if (data_[pos_] == '-') {
      ++pos_;
    }
    if (AtEnd() || !IsAsciiDigit(data_[pos_])) {
      return Failure("in numeric literal");
    }
    if (data_[pos_] == '0') {
      ++pos_;
    } else {
      SkipDigits();
    }
    if (!AtEnd() && data_[pos_] == '.') {
      ++pos_;
      if (AtEnd() || !IsAsciiDigit(data_[pos_])) {
        return Failure("after decimal point in numeric literal");
      }
      SkipDigits();
    }
    if (!AtEnd() && (data_[pos_] == 'e' || data_[pos_] == 'E')) {
      ++pos_;
      if (!AtEnd() && (data_[pos_] == '+' || data_[pos_] == '-')) {
        ++pos_;
      }
      if (AtEnd() || !IsAsciiDigit(data_[pos_])) {
        return Failure("in exponent of numeric literal");
      }
      SkipDigits();
    }
    out.assign(text_, start, pos_ - start);
    return {};
  }

  void SkipDigits() {
    while (!AtEnd() && IsAsciiDigit(data_[pos_])) {
      ++pos_;
    }
  }

  // The value of the four hex digits at data_[at], or -1 when they are not all there.
  long PeekHex4(std::size_t at) const {
    if (size_ - at < 4) {
      return -1;
    }
    long value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = HexDigitValue(data_[at + i]);
      if (digit < 0) {
        return -1;
      }
      value = value * 16 + digit;
    }
    return value;
  }

  Result<void> ParseString(std::string& out) {
    ++pos_;  // the opening quotation mark
    for (;;) {
      std::size_t runEnd = pos_;
      while (runEnd < size_) {
        const auto byte = static_cast<unsigned char>(data_[runEnd]);
        if (byte < 0x20U || byte >= 0x80U || byte == '"' || byte == '\\') {
          break;
        }
        ++runEnd;
      }
      out.append(data_ + pos_, runEnd - pos_);
      pos_ = runEnd;
      if (AtEnd()) {
        return Fail(kUnexpectedEnd);
      }
      const char c = data_[pos_];
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"') {
        ++pos_;
        return {};
      }
      if (byte < 0x20U) {
        return Failure("in string literal");
      }
      if (byte >= 0x80U) {
        const std::size_t length = utf8::SequenceLength(text_, pos_);
        if (length == 0) {
          utf8::AppendCodePoint(out, utf8::kReplacementCharacter);
          ++pos_;
        } else {
          out.append(text_, pos_, length);
          pos_ += length;
        }
        continue;
      }
      VB_TRY(ParseEscape(out));
    }
  }

  // The character that a backslash followed by `c` stands for; 0 for "u"
  // and for anything that starts no escape.
  static char SingleCharacterEscape(char c) {
    switch (c) {
      case '"':
      case '\\':
      case '/':
        return c;
      case 'b':
        return '\b';
      case 'f':
        return '\f';
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      default:
        return 0;
    }
  }

  Result<void> ParseEscape(std::string& out) {
    ++pos_;  // the backslash
    if (AtEnd()) {
      return Fail(kUnexpectedEnd);
    }
    if (const char resolved = SingleCharacterEscape(data_[pos_]); resolved != 0) {
      out.push_back(resolved);
      ++pos_;
      return {};
    }
    if (data_[pos_] != 'u') {
      return Failure("in string escape code");
    }
    ++pos_;
    long unit = 0;
    for (int i = 0; i < 4; ++i, ++pos_) {
      const int digit = AtEnd() ? -1 : HexDigitValue(data_[pos_]);
      if (digit < 0) {
        return Failure("in \\u hexadecimal character escape");
      }
      unit = unit * 16 + digit;
    }
    char32_t codePoint = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // Only a directly following low-surrogate escape completes the pair;
      // anything else is left for the main loop, which checks its syntax.
      const bool escapeFollows = size_ - pos_ >= 2 && data_[pos_] == '\\' && data_[pos_ + 1] == 'u';
      const long low = escapeFollows ? PeekHex4(pos_ + 2) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        codePoint = static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        pos_ += 6;
      } else {
        codePoint = utf8::kReplacementCharacter;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      codePoint = utf8::kReplacementCharacter;
    }
    utf8::AppendCodePoint(out, codePoint);
    return {};
  }

  std::string_view text_;
  // text_ once more, for access without a call even in unoptimised builds
  const char* data_;
  std::size_t size_;
  Handler& handler_;
  std::size_t pos_ = 0;
  std::vector<Kind> open_;
  bool first_ = false;   // the innermost open container has no child yet
  std::string scratch_;  // the string or number being read, reused
};

// Builds the tree. Each open container is the last child of its parent, and a
// parent does not grow while its child is open, so the pointers stay valid.
class TreeBuilder final : public Handler {
 public:
  void Scalar(Kind kind, bool boolean, std::string& text) override {
    Value& value = Slot();
    value.kind = kind;
    value.boolean = boolean;
    value.text = std::move(text);
  }
  void BeginContainer(Kind kind) override {
    Value& value = Slot();
    value.kind = kind;
    open_.push_back(&value);
  }
  void Key(std::string& key) override {
    open_.back()->members.push_back(Member{std::move(key), Value{}});
  }
  void EndContainer() override { open_.pop_back(); }

  Value root_;

 private:
  Value& Slot() {
    if (open_.empty()) {
      return root_;
    }
    Value& container = *open_.back();
    if (container.kind == Kind::kObject) {
      return container.members.back().value;
    }
    return container.items.emplace_back();
  }

  std::vector<Value*> open_;
};

}  // namespace

Result<void> Parse(std::string_view text, Handler& handler) { return Parser(text, handler).Run(); }

Result<void> Parse(std::string_view text, Handler& handler, std::size_t& failedAt) {
  Parser parser(text, handler);
  Result<void> result = parser.Run();
  if (!result) {
    failedAt = parser.Position();
  }
  return result;
}

Result<Value> Parse(std::string_view text) {
  TreeBuilder builder;
  VB_TRY(Parse(text, builder));
  return std::move(builder.root_);
}

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "bool";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "null";
}

std::string MismatchText(Kind found, std::string_view expectedType, std::string_view field) {
  std::string text = "json: cannot unmarshal ";
  text += KindName(found);
  if (field.empty()) {
    text += " into value of type ";
  } else {
    text += " into field ";
    text += field;
    text += " of type ";
  }
  text += expectedType;
  return text;
}

const Value* FindMember(const Value& object, std::string_view key) {
  const Value* found = nullptr;
  for (const Member& member : object.members) {
    if (member.key == key) {
      found = &member.value;
    }
  }
  return found;
}

}  // namespace vertretungsbot::json
