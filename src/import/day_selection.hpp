#pragma once

#include <chrono>
#include <optional>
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

// The entries of one date, long names in place, each once, in plan order.
std::vector<plan::Representation> EntriesOf(const std::vector<ReadDocument>& documents,
                                            std::chrono::year_month_day date,
                                            const LongNames& longNames);

}  // namespace vertretungsbot::import
