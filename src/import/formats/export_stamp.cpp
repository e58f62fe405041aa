/*
 * Reads a wall-clock stamp such as "21.12.2026 07:42" into local_seconds and writes one back as
 * text, year first. The parsing helpers share one cursor, `at`, and move it only past what they
 * accept, so the order of the calls in ParseExportStamp is the grammar. FindUntisStand runs that
 * parser behind one label after another until a stamp reads.
 */
#include "import/formats/export_stamp.hpp"

#include <cstdio>

#include "common/ascii.hpp"

namespace vertretungsbot::import {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One to `most` digits at `at`, moving past them.
std::optional<unsigned> Number(std::string_view text, std::size_t& at, std::size_t most) {
  unsigned value = 0;
  std::size_t digits = 0;
  // Stopping at `most` digits leaves the rest for the next check: of "123." with two allowed, 12
  // is read and the '.' expected next meets the 3.
  while (at < text.size() && IsDigit(text[at]) && digits < most) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    ++at;
    ++digits;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return value;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
  if (at < text.size() && text[at] == c) {
    ++at;
    return true;
  }
  return false;
}

// `at` never passes text.size(), beyond which substr would throw; at the end nothing matches and
// the loop returns.
void SkipBlanks(std::string_view text, std::size_t& at) {
  for (;;) {
    if (at < text.size() &&
        (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
      ++at;
    } else if (StartsWithIgnoringAsciiCase(text.substr(at), "&nbsp;")) {
      at += 6;
    } else if (text.substr(at).starts_with("\xC2\xA0")) {  // a no-break space
      at += 2;
    } else {
      return;
    }
  }
}

}  // namespace

std::optional<std::chrono::local_seconds> ParseExportStamp(std::string_view text) {
  std::size_t at = 0;
  SkipBlanks(text, at);
  const auto day = Number(text, at, 2);
  if (!day || !Expect(text, at, '.')) {
    return std::nullopt;
  }
  const auto month = Number(text, at, 2);
  if (!month || !Expect(text, at, '.')) {
    return std::nullopt;
  }
  const std::size_t yearAt = at;
  const auto year = Number(text, at, 4);
  // The value alone can't tell "26" from "0026", so the distance moved is checked.
  if (!year || at - yearAt != 4) {
    return std::nullopt;
  }
  // The result is ignored because the comma is optional.
  Expect(text, at, ',');
  SkipBlanks(text, at);
  const auto hour = Number(text, at, 2);
  if (!hour || !Expect(text, at, ':')) {
    return std::nullopt;
  }
  const std::size_t minuteAt = at;
  const auto minute = Number(text, at, 2);
  // "7:05" passes, "7:5" doesn't; what follows the minute is not looked at, so markup may come
  // after it.
  if (!minute || at - minuteAt != 2 || *hour > 23 || *minute > 59) {
    return std::nullopt;
  }
  const std::chrono::year_month_day date{std::chrono::year{static_cast<int>(*year)},
                                         std::chrono::month{*month}, std::chrono::day{*day}};
  // Must come before local_days, which would turn 31.2.2026 into 3 March.
  if (!date.ok()) {
    return std::nullopt;
  }
  return std::chrono::local_days{date} + std::chrono::hours{*hour} + std::chrono::minutes{*minute};
}

std::optional<std::chrono::local_seconds> FindUntisStand(std::string_view html) {
  constexpr std::string_view kLabel = "Stand:";
  for (std::size_t at = html.find(kLabel); at != std::string_view::npos;
       at = html.find(kLabel, at + 1)) {
    if (const auto stand = ParseExportStamp(html.substr(at + kLabel.size()))) {
      return stand;
    }
  }
  return std::nullopt;
}

std::string StampText(std::chrono::local_seconds when) {
  // Flooring keeps the remainder within 0 to 24 hours, even for times before 1970.
  const auto day = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::minutes>(when - day)};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()));
  return text;
}

}  // namespace vertretungsbot::import
