#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>

namespace vertretungsbot::message {

// A text kept as a list of lines. Nested lists and quotes put a prefix in
// front of every line of what they hold, and every element joins the texts of
// its children: done on flat strings, deep nesting would copy the inner text
// once per level. Here joining moves lines, and a prefix is added to each line
// once per level, so the work stays in proportion to the text produced.
class Lines {
 public:
  Lines() = default;
  explicit Lines(std::string_view text);

  bool Empty() const;
  bool EndsWithLineFeed() const;
  bool Equals(std::string_view text) const;

  // `other` is spent afterwards.
  void Append(Lines&& other);
  void Append(std::string_view text);
  // `text` holds no line feed.
  void Prepend(std::string_view text);
  // `text` and a line feed go in front.
  void PrependLine(std::string_view text);
  // `prefix` (no line feed) goes behind every line feed.
  void PrefixContinuationLines(std::string_view prefix);
  // Removes every Unicode White_Space character from both ends.
  void Trim();

  std::string Str() const;

 private:
  struct Line {
    std::string reversedPrefix;  // grows at its end as outer levels add theirs
    std::string content;
  };
  std::size_t Size() const;
  static void MovePrefixIntoContent(Line& line);

  std::list<Line> lines_{Line{}};  // never empty; the first line has no prefix
};

}  // namespace vertretungsbot::message
