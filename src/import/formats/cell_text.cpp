/*
 * Turns raw cell texts into the values of an entry and decides which rows are left out. CleanValue
 * is the base: it removes blanks and placeholders, and CleanHours and JoinClasses build on it.
 * ClassesWithoutParentheses, ComposeNote and IsSkipped do no such cleaning, so they expect cleaned
 * texts. The functions share no state.
 */
#include "import/formats/cell_text.hpp"

#include <algorithm>

#include "common/ascii.hpp"
#include "import/formats/reader.hpp"

namespace vertretungsbot::import {
namespace {

// The two bytes of U+00A0 in UTF-8.
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

// The length of the blank at text[pos], or 0.
std::size_t BlankLength(std::string_view text, std::size_t pos) {
  // `pos` must lie inside the text.
  const char c = text[pos];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
    return 1;
  }
  // Near the end substr gives fewer bytes, which compare unequal, so a lone first byte is no
  // blank.
  return text.substr(pos, kNoBreakSpace.size()) == kNoBreakSpace ? kNoBreakSpace.size() : 0;
}

std::string CollapseBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pendingBlank = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t blank = BlankLength(text, pos);
    if (blank > 0) {
      // A blank is only remembered here and written before the next character, so none appears at
      // either end: " a \t b " gives "a b".
      pendingBlank = !out.empty();
      pos += blank;
      continue;
    }
    if (pendingBlank) {
      out += ' ';
      pendingBlank = false;
    }
    out += text[pos];
    ++pos;
  }
  return out;
}

// The literal text "&nbsp;" (any case) taken for the blank it stands for.
std::string WithoutLiteralNbsp(std::string_view text) {
  constexpr std::string_view kLiteral = "&nbsp;";
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (StartsWithIgnoringAsciiCase(text.substr(pos), kLiteral)) {
      out += ' ';
      pos += kLiteral.size();
    } else {
      out += text[pos];
      ++pos;
    }
  }
  return out;
}

bool ContainsWord(const std::vector<std::string>& words, std::string_view word) {
  // An empty word matches nothing, so a row with an empty label isn't skipped for it.
  return !word.empty() && std::any_of(words.begin(), words.end(), [word](const std::string& w) {
    return EqualsIgnoringAsciiCase(w, word);
  });
}

// Whether cleaning leaves the text as it is: no "&nbsp;", no blank but single
// spaces between other characters. Most values are like that.
bool IsClean(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == ' ') {
      if (pos == 0 || pos + 1 == text.size() || text[pos - 1] == ' ') {
        return false;
      }
    } else if (c == '&' || c == '\xC2' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
               c == '\v') {
      // '&' and the byte C2 may only begin a placeholder or a no-break space. "A & B" therefore
      // takes the slower path too, which gives it back unchanged.
      return false;
    }
  }
  return true;
}

}  // namespace

std::string CleanValue(std::string_view text) {
  if (IsClean(text)) {
    return text == "---" ? std::string() : std::string(text);
  }
  // The literal goes first, so that the space it leaves collapses with its neighbours: "a &nbsp;
  // b" becomes "a b", and "&nbsp;---" becomes empty.
  std::string value = CollapseBlanks(WithoutLiteralNbsp(text));
  return value == "---" ? std::string() : value;
}

// CleanValue can't answer this, since it gives an empty string both for dashes and for a blank
// cell.
bool IsDashes(std::string_view text) { return CollapseBlanks(WithoutLiteralNbsp(text)) == "---"; }

std::string CleanHours(std::string_view text) {
  std::string value = CleanValue(text);
  std::string out;
  out.reserve(value.size());
  for (std::size_t pos = 0; pos < value.size(); ++pos) {
    // The neighbours are looked up in `value`, where blanks are already single, so both spaces of
    // "3 - 4" go while the one in "3 4" stays.
    if (value[pos] == ' ' &&
        ((pos + 1 < value.size() && value[pos + 1] == '-') || (pos > 0 && value[pos - 1] == '-'))) {
      continue;
    }
    out += value[pos];
  }
  return out;
}

std::string JoinClasses(std::string_view text, char separator) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string part = CleanValue(text.substr(start, end - start));
    // Empty parts are dropped, so "5a,,5b," split at ',' gives "5a, 5b".
    if (!part.empty()) {
      if (!out.empty()) {
        out += ", ";
      }
      out += part;
    }
    start = end + 1;
  }
  return out;
}

std::string ClassesWithoutParentheses(std::string_view classes) {
  std::string out;
  std::size_t start = 0;
  while (start <= classes.size()) {
    const std::size_t end = std::min(classes.find(',', start), classes.size());
    std::string_view part = classes.substr(start, end - start);
    const auto trim = [&part] {
      // For a part of blanks only, min removes all of it; find_last_not_of then gives npos, npos +
      // 1 wraps to 0, and nothing more is removed.
      part.remove_prefix(std::min(part.find_first_not_of(' '), part.size()));
      part.remove_suffix(part.size() - (part.find_last_not_of(' ') + 1));
    };
    trim();
    // The list is split before parentheses are looked at: "(08C2, 08F3)" arrives as "(08C2" and
    // "08F3)", and each part loses its own half.
    if (part.starts_with('(')) {
      part.remove_prefix(1);
      trim();
    }
    // A closing parenthesis stays if its opening one is still inside the part, as in "5a (x)".
    if (part.ends_with(')') && part.find('(') == std::string_view::npos) {
      part.remove_suffix(1);
      trim();
    }
    if (!part.empty()) {
      if (!out.empty()) {
        out += ", ";
      }
      out += part;
    }
    start = end + 1;
  }
  return out;
}

std::string ComposeNote(const std::vector<std::string>& labels, std::string_view text) {
  std::string note;
  for (auto it = labels.begin(); it != labels.end(); ++it) {
    // The search ends at the current label at the latest; stopping earlier means that an equal one
    // came before.
    if (it->empty() || std::find(labels.begin(), it, *it) != it) {
      continue;  // empty, or given before
    }
    if (!note.empty()) {
      note += ", ";
    }
    note += *it;
  }
  if (!text.empty()) {
    if (!note.empty()) {
      note += ": ";
    }
    note += text;
  }
  return note;
}

bool IsSkipped(const std::optional<std::vector<std::string>>& skip,
               const std::vector<std::string>& labels, const std::vector<std::string>& typeTexts,
               std::string_view classes) {
  if (classes.empty()) {
    return true;
  }
  const auto listed = [&skip](const std::string& word) {
    // The settings can only add words: kAlwaysSkipped holds even when `skip` is not set.
    return ContainsWord(kAlwaysSkipped, word) || (skip && ContainsWord(*skip, word));
  };
  return std::any_of(labels.begin(), labels.end(), listed) ||
         std::any_of(typeTexts.begin(), typeTexts.end(), listed);
}

std::optional<std::chrono::year_month_day> MakeDate(int year, unsigned month, unsigned day) {
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // ok() refuses days that the month lacks, such as 29 February 2027.
  if (!date.ok()) {
    return std::nullopt;
  }
  return date;
}

void SortDates(std::vector<std::chrono::year_month_day>& dates) {
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
}

}  // namespace vertretungsbot::import
