#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "config/import_settings.hpp"
#include "import/long_names.hpp"
#include "import/source_reading.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::import {

// Every date the documents hold, in order, each once.
std::vector<std::chrono::year_month_day> DatesFound(const std::vector<ReadDocument>& documents);

// Fails when the documents cannot be today's plan: with "NAME: no date in the
// export" when none holds a date (an empty file says nothing), or with
// "NAME: stale export: its newest date D is before today T", NAME being the
// document of the newest date.
Result<void> CheckCurrent(const std::vector<ReadDocument>& documents,
                          std::chrono::year_month_day today);

// Fails when a monitor page's title numbers the pages of `date` ("Seite 1 /
// 2") and one of them is not among the documents, with "NAME: page 2 of 2 of
// D (\"Seite 2 / 2\") is missing: the day would be incomplete", NAME being
// the first document of that day.
Result<void> CheckPagesComplete(const std::vector<ReadDocument>& documents,
                                std::chrono::year_month_day date);

// The next school day after `today`: a weekday of `schoolDays` (Monday to
// Friday when nullopt) that is neither in `freeDays` nor among the free days
// any document names. Fails with "import: no school day within 366 days
// after T (school_days and free_days leave none)".
Result<std::chrono::year_month_day> NextDayOf(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents);

// Why `today` is no school day: "a Saturday" (not among `schoolDays`,
// Monday to Friday when nullopt), "one of free_days", "a free day of NAME"
// (a document's own free days); nullopt on a school day.
std::optional<std::string> DayOffReason(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents);

// The last school day before `today`, as NextDayOf finds the next; nullopt
// when there is none within 366 days.
std::optional<std::chrono::year_month_day> PreviousDayOf(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents);

// How old an export may be: written no earlier than the day before the
// previous school day ends (Friday's export serves Monday), or, with
// `maxAge`, no longer ago than that before `now`.
struct AgeRule {
  std::optional<std::chrono::year_month_day> previousSchoolDay;
  std::optional<std::chrono::seconds> maxAge;
  std::chrono::local_seconds now;
};

// Fails when a document that holds one of `days` was written too long ago by
// `rule`, naming the one written first: "NAME: old export: written D T,
// before the previous school day P (max_age under import: allows older
// ones)" or "NAME: old export: written D T, more than max_age 3d ago".
// Documents without a time of writing are not judged.
Result<void> CheckWrittenRecently(const std::vector<ReadDocument>& documents,
                                  std::span<const std::chrono::year_month_day> days,
                                  const AgeRule& rule);

// Fails when two documents that hold `date` say they were written by
// different exports (untis-html's "Stand", indiware-mobil's zeitstempel), as
// "A (written D T) and B (written D T) hold DATE from two exports, which are
// never mixed: ...".
Result<void> CheckOneExport(const std::vector<ReadDocument>& documents,
                            std::chrono::year_month_day date);

// "20h", "90m", "3d" or "75s": a duration as max_age is written.
std::string DurationText(std::chrono::seconds duration);

// The entries of one date, long names in place, each once, in plan order.
std::vector<plan::Representation> EntriesOf(const std::vector<ReadDocument>& documents,
                                            std::chrono::year_month_day date,
                                            const LongNames& longNames);

}  // namespace vertretungsbot::import
