/*
 * Splits separated-values text into rows, one per call, while the caller's row keeps its storage.
 * DelimitedRows::Next remembers where the next line starts, passes over blank lines and lets
 * SplitLine overwrite the fields of the row it was given. SplitDelimited drives the same reader to
 * the end and collects copies. The reader holds only a view, so the text must outlive it.
 */
#include "import/formats/delimited_text.hpp"

#include <utility>

namespace vertretungsbot::import {
namespace {

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Splits `line` into `fields`, reusing the strings already there.
void SplitLine(std::string_view line, char separator, char quote,
               std::vector<std::string>& fields) {
  std::size_t count = 0;
  // Hands out the next field, emptied. The reference holds only until the next call, since
  // emplace_back may move the strings.
  const auto next = [&fields, &count]() -> std::string& {
    if (count == fields.size()) {
      fields.emplace_back();
    }
    std::string& field = fields[count++];
    // The quoted branch appends, so the text of an earlier row must go first.
    field.clear();
    return field;
  };
  std::size_t pos = 0;
  while (true) {
    std::string& field = next();
    if (pos < line.size() && line[pos] == quote) {
      ++pos;
      while (pos < line.size()) {
        const bool atQuote = line[pos] == quote;
        if (atQuote && pos + 1 < line.size() && line[pos + 1] == quote) {
          field += quote;
          pos += 2;
        } else if (atQuote && (pos + 1 == line.size() || line[pos + 1] == separator)) {
          ++pos;  // the closing quote
          break;
        } else {
          field += line[pos++];
        }
      }
    } else {
      const std::size_t end = line.find(separator, pos);
      const std::size_t stop = end == std::string_view::npos ? line.size() : end;
      field.assign(line.substr(pos, stop - pos));
      pos = stop;
    }
    if (pos >= line.size()) {
      break;
    }
    ++pos;  // the separator
    if (pos == line.size()) {
      next();  // a separator at the end leaves an empty last field
      break;
    }
  }
  // Drops what a longer row left behind: after 5 fields, a line of 3 would otherwise keep the last
  // 2.
  fields.resize(count);
}

}  // namespace

bool DelimitedRows::Next(DelimitedRow& row) {
  while (start_ < text_.size()) {
    std::size_t end = text_.find('\n', start_);
    if (end == std::string_view::npos) {
      end = text_.size();
    }
    ++lineNumber_;
    std::string_view line = text_.substr(start_, end - start_);
    // Moved on before the return, so the next call begins after this line. Without a final line
    // break it ends up past the text's size, which ends the loop.
    start_ = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!IsBlankLine(line)) {
      row.line = lineNumber_;
      SplitLine(line, separator_, quote_, row.fields);
      return true;
    }
  }
  // At the end `row` is left untouched and still holds the last line read.
  return false;
}

std::vector<DelimitedRow> SplitDelimited(std::string_view text, char separator, char quote) {
  std::vector<DelimitedRow> rows;
  DelimitedRows reader(text, separator, quote);
  DelimitedRow row;
  while (reader.Next(row)) {
    // Copied, because the next call overwrites the same row.
    rows.push_back(row);
  }
  return rows;
}

}  // namespace vertretungsbot::import
