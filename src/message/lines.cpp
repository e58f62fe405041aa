/*
 * Holds UTF-8 text as a list of lines without their line feeds, so that joining two texts splices
 * list nodes and adding a prefix touches each line once. Edits gather in the lines, and Str puts
 * the text together at the end, with one line feed between neighbours. A line's prefix is stored
 * backwards, apart from its content; Trim turns it back into content where white space at an end
 * reaches it. The functions rely on the list holding at least one line and on the first line
 * having no prefix.
 */
#include "message/lines.hpp"

#include <iterator>

namespace vertretungsbot::message {
namespace {

// Length of the White_Space character at text[pos] (forwards), or 0.
std::size_t WhiteSpaceAt(std::string_view text, std::size_t pos) {
  // The lambda reads without a bounds check, so pos must be below text.size(), and the checks on
  // left come before byte(1) and byte(2).
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = byte(0);
  if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) {
    return 1;
  }
  if (left >= 2 && b0 == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) {
    return 2;  // U+0085, U+00A0
  }
  if (left < 3) {
    return 0;
  }
  const unsigned char b1 = byte(1);
  const unsigned char b2 = byte(2);
  const bool isWhiteSpace =
      (b0 == 0xE1 && b1 == 0x9A && b2 == 0x80) ||                  // U+1680
      (b0 == 0xE2 && b1 == 0x80 && b2 >= 0x80 && b2 <= 0x8A) ||    // U+2000..U+200A
      (b0 == 0xE2 && b1 == 0x80 && (b2 == 0xA8 || b2 == 0xA9)) ||  // U+2028, U+2029
      (b0 == 0xE2 && b1 == 0x80 && b2 == 0xAF) ||                  // U+202F
      (b0 == 0xE2 && b1 == 0x81 && b2 == 0x9F) ||                  // U+205F
      (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80);                    // U+3000
  return isWhiteSpace ? 3 : 0;
}

// Length of the White_Space character that ends text[0, end), or 0.
std::size_t WhiteSpaceBefore(std::string_view text, std::size_t end) {
  // The text is cut at end so that a match can't reach past it, and the match must be exactly as
  // long as the step back. With "a\xC2\xA0", one byte back finds a lone A0 and gives 0, two bytes
  // back find C2 A0 and give 2.
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    if (WhiteSpaceAt(text.substr(0, end), end - length) == length) {
      return length;
    }
  }
  return 0;
}

void TrimFront(std::string& text) {
  std::size_t begin = 0;
  for (std::size_t n = 0; begin < text.size() && (n = WhiteSpaceAt(text, begin)) > 0;) {
    begin += n;
  }
  text.erase(0, begin);
}

void TrimBack(std::string& text) {
  std::size_t end = text.size();
  for (std::size_t n = 0; end > 0 && (n = WhiteSpaceBefore(text, end)) > 0;) {
    end -= n;
  }
  text.erase(end);
}

}  // namespace

Lines::Lines(std::string_view text) { Append(text); }

bool Lines::Empty() const { return lines_.size() == 1 && lines_.front().content.empty(); }

bool Lines::EndsWithLineFeed() const {
  // A last line with a prefix but no content ends in that prefix, not in the line feed.
  return lines_.size() > 1 && lines_.back().content.empty() && lines_.back().reversedPrefix.empty();
}

// The length check comes first, so the text is built only when the lengths agree.
bool Lines::Equals(std::string_view text) const { return Size() == text.size() && Str() == text; }

void Lines::Append(Lines&& other) {
  // The two lines that meet become one. The other's first line has no prefix to lose, and the
  // splice moves the rest without copying, which leaves `other` with no line at all.
  lines_.back().content += other.lines_.front().content;
  other.lines_.pop_front();
  lines_.splice(lines_.end(), other.lines_);
}

void Lines::Append(std::string_view text) {
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines_.back().content += text.substr(0, end);
    lines_.emplace_back();
    text.remove_prefix(end + 1);
  }
  lines_.back().content += text;
}

void Lines::Prepend(std::string_view text) { lines_.front().content.insert(0, text); }

void Lines::PrependLine(std::string_view text) { lines_.push_front(Line{{}, std::string(text)}); }

void Lines::PrefixContinuationLines(std::string_view prefix) {
  for (auto it = std::next(lines_.begin()); it != lines_.end(); ++it) {
    // Appending backwards puts an outer prefix in front of the inner one: "> " and then two spaces
    // are stored as " >  ", which reads backwards as "  > ".
    it->reversedPrefix.append(prefix.rbegin(), prefix.rend());
  }
}

void Lines::MovePrefixIntoContent(Line& line) {
  if (!line.reversedPrefix.empty()) {
    line.content.insert(line.content.begin(), line.reversedPrefix.rbegin(),
                        line.reversedPrefix.rend());
    line.reversedPrefix.clear();
  }
}

void Lines::Trim() {
  // A line feed is white space, so a first line that trims to nothing goes
  // with it, and the next line's prefix becomes leading text.
  for (;;) {
    TrimFront(lines_.front().content);
    if (!lines_.front().content.empty() || lines_.size() == 1) {
      break;
    }
    lines_.pop_front();
    MovePrefixIntoContent(lines_.front());
  }
  for (;;) {
    Line& last = lines_.back();
    TrimBack(last.content);
    // Content shields the prefix in front of it, so the prefix is touched only once the content is
    // gone. A prefix "> " then leaves ">" and ends the loop; one made of spaces vanishes, and the
    // line is dropped with its line feed.
    if (last.content.empty()) {
      MovePrefixIntoContent(last);
      TrimBack(last.content);
    }
    if (!last.content.empty() || lines_.size() == 1) {
      break;
    }
    lines_.pop_back();
  }
}

std::size_t Lines::Size() const {
  // Starts with the line feeds, one fewer than there are lines.
  std::size_t size = lines_.size() - 1;
  for (const Line& line : lines_) {
    size += line.reversedPrefix.size() + line.content.size();
  }
  return size;
}

std::string Lines::Str() const {
  std::string out;
  out.reserve(Size());
  bool first = true;
  for (const Line& line : lines_) {
    if (!first) {
      out += '\n';
    }
    first = false;
    out.append(line.reversedPrefix.rbegin(), line.reversedPrefix.rend());
    out += line.content;
  }
  return out;
}

}  // namespace vertretungsbot::message
