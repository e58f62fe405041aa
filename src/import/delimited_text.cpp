/*
 * Cuts a separated-values text into rows of string fields in one forward pass. SplitDelimited
 * finds the lines, counts them and hands each one that isn't blank to SplitLine, which moves a
 * single position from field to field. Lines are cut before quotes are looked at, so a line break
 * ends a row even inside quotes.
 */
#include "import/delimited_text.hpp"

#include <utility>

namespace vertretungsbot::import {
namespace {

bool IsBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::vector<std::string> SplitLine(std::string_view line, char separator, char quote) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (true) {
    std::string field;
    if (pos < line.size() && line[pos] == quote) {
      ++pos;
      while (pos < line.size()) {
        const bool atQuote = line[pos] == quote;
        // The pair is tested before the closing quote, so with ';' as separator the line "a"";b"
        // is one field, a";b, and not two.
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
    fields.push_back(std::move(field));
    if (pos >= line.size()) {
      break;
    }
    ++pos;  // the separator
    if (pos == line.size()) {
      fields.emplace_back();  // a separator at the end leaves an empty last field
      break;
    }
  }
  return fields;
}

}  // namespace

std::vector<DelimitedRow> SplitDelimited(std::string_view text, char separator, char quote) {
  std::vector<DelimitedRow> rows;
  std::size_t lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    ++lineNumber;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (!IsBlankLine(line)) {
      rows.push_back({lineNumber, SplitLine(line, separator, quote)});
    }
    start = end + 1;
  }
  return rows;
}

}  // namespace vertretungsbot::import
