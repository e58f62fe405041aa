#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The value rules that the three export formats share.
namespace vertretungsbot::import {

// Blanks (ASCII white space and no-break spaces) collapsed to one and trimmed;
// the placeholders "&nbsp;" (as literal text) and "---" become empty.
std::string CleanValue(std::string_view text);

// Whether the text is the placeholder "---" (none).
bool IsDashes(std::string_view text);

// "3 - 4" as "3-4".
std::string CleanHours(std::string_view text);

// A class list split at `separator`, its parts cleaned and joined by ", ".
std::string JoinClasses(std::string_view text, char separator);

// A class list ("5a, 5b") without the parentheses around it or around any of
// its classes, which only say that the class loses the lesson: "(05A3)" is
// 05A3, "(08C2, 08F3)" is 08C2, 08F3.
std::string ClassesWithoutParentheses(std::string_view classes);

// The note: the type labels joined by ", ", then ": " and the export's text.
std::string ComposeNote(const std::vector<std::string>& labels, std::string_view text);

// Whether a row with these type labels and export type texts, and this class,
// is left out: a row without a class always, break supervision always, and
// the types the settings' skip words add.
bool IsSkipped(const std::optional<std::vector<std::string>>& skip,
               const std::vector<std::string>& labels, const std::vector<std::string>& typeTexts,
               std::string_view classes);

std::optional<std::chrono::year_month_day> MakeDate(int year, unsigned month, unsigned day);

// The dates ascending, each once.
void SortDates(std::vector<std::chrono::year_month_day>& dates);

}  // namespace vertretungsbot::import
