/*
 * Decides from the documents already read which days they can serve and whether they may be used,
 * then collects one day's entries. The checks return a failure that names a document and leave the
 * documents untouched, so they do not depend on one another's results. The calendar functions
 * share one notion of a free day, configured ranges plus the days the documents name, and one
 * default of Monday to Friday. EntriesOf does no checking of its own: for a date no document holds
 * it returns an empty plan.
 */
#include "import/day_selection.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "import/formats/export_stamp.hpp"
#include "import/plan_order.hpp"
#include "import/school_calendar.hpp"

namespace vertretungsbot::import {

std::vector<std::chrono::year_month_day> DatesFound(const std::vector<ReadDocument>& documents) {
  std::vector<std::chrono::year_month_day> dates;
  for (const ReadDocument& document : documents) {
    dates.insert(dates.end(), document.content.dates.begin(), document.content.dates.end());
  }
  // std::unique removes only equal neighbours, so the dates must be sorted first.
  std::sort(dates.begin(), dates.end());
  dates.erase(std::unique(dates.begin(), dates.end()), dates.end());
  return dates;
}

Result<void> CheckCurrent(const std::vector<ReadDocument>& documents,
                          std::chrono::year_month_day today) {
  const ReadDocument* newest = nullptr;
  std::chrono::year_month_day newestDate{};
  for (const ReadDocument& document : documents) {
    for (const std::chrono::year_month_day date : document.content.dates) {
      // The comparison is strict, so of several documents with the same newest date the first is
      // named. newestDate means nothing until newest is set.
      if (newest == nullptr || date > newestDate) {
        newest = &document;
        newestDate = date;
      }
    }
  }
  if (newest == nullptr) {
    return Fail((documents.empty() ? std::string("the sources") : documents.front().name) +
                ": no date in the export");
  }
  // A newest date equal to today still passes.
  if (newestDate < today) {
    return Fail(newest->name + ": stale export: its newest date " + IsoDate(newestDate) +
                " is before today " + IsoDate(today));
  }
  return {};
}

// Gathers the (count, number) marks of the day and looks for each number from 1 to count. Pages
// without a mark add nothing, so a day with no numbered pages passes.
Result<void> CheckPagesComplete(const std::vector<ReadDocument>& documents,
                                std::chrono::year_month_day date) {
  const ReadDocument* first = nullptr;
  std::vector<std::pair<unsigned, unsigned>> seen;  // count, number
  for (const ReadDocument& document : documents) {
    for (const PageMark& page : PageMarksOf(document.facts)) {
      if (page.date == date) {
        first = first != nullptr ? first : &document;
        seen.emplace_back(page.count, page.number);
      }
    }
  }
  // Sorted for the binary search below. Count comes first in the pair, so pages that say "of 2"
  // and pages that say "of 3" are judged as separate sets, and a page read twice does no harm.
  std::sort(seen.begin(), seen.end());
  for (const auto& [count, number] : seen) {
    for (unsigned page = 1; page <= count; ++page) {
      // With pages 1 and 3 of 3, seen is (3,1), (3,3); the search for (3,2) finds nothing and page
      // 2 is reported. first is set here, because seen has at least one mark.
      if (!std::binary_search(seen.begin(), seen.end(), std::pair{count, page})) {
        const std::string n = std::to_string(page);
        const std::string of = std::to_string(count);
        return Fail(first->name + ": page " + n + " of " + of + " of " + IsoDate(date) +
                    " (\"Seite " + n + " / " + of + "\") is missing: the day would be incomplete");
      }
    }
  }
  return {};
}

namespace {

// Both ends of a range are free days themselves.
bool InFreeDays(std::chrono::year_month_day day, const std::vector<config::DateRange>& freeDays) {
  return std::any_of(freeDays.begin(), freeDays.end(), [&](const config::DateRange& range) {
    return range.first <= day && day <= range.last;
  });
}

// The document that names `day` among its own free days, or nullptr.
const ReadDocument* NamingFreeDay(std::chrono::year_month_day day,
                                  const std::vector<ReadDocument>& documents) {
  for (const ReadDocument& document : documents) {
    const auto listed = FreeDaysNamed(document.facts);
    if (std::find(listed.begin(), listed.end(), day) != listed.end()) {
      return &document;
    }
  }
  return nullptr;
}

// The returned function refers to both vectors instead of copying them, so it must not outlive the
// caller's arguments. It goes through the documents anew for each day asked about.
std::function<bool(std::chrono::year_month_day)> FreeDaysOf(
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents) {
  return [&](std::chrono::year_month_day day) {
    return InFreeDays(day, freeDays) || NamingFreeDay(day, documents) != nullptr;
  };
}

// Indexed by weekday::c_encoding(), which counts from Sunday as 0; the order must stay.
constexpr const char* kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                         "Thursday", "Friday", "Saturday"};

}  // namespace

std::optional<std::string> DayOffReason(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents) {
  // Nullopt means the default week, but an empty list means that no weekday is a school day.
  const std::vector<std::chrono::weekday> weekdays =
      schoolDays ? *schoolDays : WeekdaysMondayToFriday();
  const std::chrono::weekday weekday{std::chrono::sys_days{today}};
  // The weekday is tested first, so a Saturday within the holidays is reported as "a Saturday",
  // not as one of free_days.
  if (std::find(weekdays.begin(), weekdays.end(), weekday) == weekdays.end()) {
    return std::string("a ") + kWeekdayNames[weekday.c_encoding()];
  }
  if (InFreeDays(today, freeDays)) {
    return "one of free_days";
  }
  if (const ReadDocument* naming = NamingFreeDay(today, documents)) {
    return "a free day of " + naming->name;
  }
  return std::nullopt;
}

std::optional<std::chrono::year_month_day> PreviousDayOf(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents) {
  return PreviousSchoolDay(today, schoolDays ? *schoolDays : WeekdaysMondayToFriday(),
                           FreeDaysOf(freeDays, documents));
}

std::string DurationText(std::chrono::seconds duration) {
  const long long seconds = duration.count();
  // Tries the longest unit first and takes the first that divides evenly: 5400 s is no whole
  // number of days or hours, but 90 minutes, so "90m". Zero divides by everything and gives "0d".
  for (const auto& [unit, length] : {std::pair{'d', 86400LL}, {'h', 3600LL}, {'m', 60LL}}) {
    if (seconds % length == 0) {
      return std::to_string(seconds / length) + unit;
    }
  }
  return std::to_string(seconds) + "s";
}

// Finds the earliest written document among those that hold one of the days and judges that one
// alone. Both limits are a single point in time, so if the oldest passes, the newer ones do too.
Result<void> CheckWrittenRecently(const std::vector<ReadDocument>& documents,
                                  std::span<const std::chrono::year_month_day> days,
                                  const AgeRule& rule) {
  const ReadDocument* oldest = nullptr;
  for (const ReadDocument& document : documents) {
    const bool holds = std::any_of(days.begin(), days.end(), [&](std::chrono::year_month_day day) {
      const auto& dates = document.content.dates;
      return std::find(dates.begin(), dates.end(), day) != dates.end();
    });
    if (holds && document.written && (oldest == nullptr || *document.written < *oldest->written)) {
      oldest = &document;
    }
  }
  if (oldest == nullptr) {
    return {};
  }
  const std::chrono::local_seconds written = *oldest->written;
  const std::string said = oldest->name + ": old export: written " + StampText(written);
  // max_age takes the place of the school day rule; it can allow older exports or forbid ones that
  // rule would accept. An export exactly max_age old passes.
  if (rule.maxAge) {
    if (written < rule.now - *rule.maxAge) {
      return Fail(said + ", more than max_age " + DurationText(*rule.maxAge) + " ago");
    }
    return {};
  }
  // Rounded down to the day, so any time on the previous school day is recent enough. Without a
  // previous school day and without max_age nothing is refused.
  if (rule.previousSchoolDay && std::chrono::floor<std::chrono::days>(written) <
                                    std::chrono::local_days{*rule.previousSchoolDay}) {
    return Fail(said + ", before the previous school day " + IsoDate(*rule.previousSchoolDay) +
                " (max_age under import: allows older ones)");
  }
  return {};
}

// Compares the time each document's own facts name, not document.written, which may be a file's
// modification time. Documents that name none are passed over. Comparing with the first is enough,
// since all must be equal.
Result<void> CheckOneExport(const std::vector<ReadDocument>& documents,
                            std::chrono::year_month_day date) {
  const ReadDocument* first = nullptr;
  for (const ReadDocument& document : documents) {
    const auto& dates = document.content.dates;
    const std::optional<std::chrono::local_seconds> written = WrittenNamed(document.facts);
    if (!written || std::find(dates.begin(), dates.end(), date) == dates.end()) {
      continue;
    }
    if (first == nullptr) {
      first = &document;
    } else if (*WrittenNamed(first->facts) != *written) {
      return Fail(first->name + " (written " + StampText(*WrittenNamed(first->facts)) + ") and " +
                  document.name + " (written " + StampText(*written) + ") hold " + IsoDate(date) +
                  " from two exports, which are never mixed: a later run reads the export once "
                  "it is written whole");
    }
  }
  return {};
}

Result<std::chrono::year_month_day> NextDayOf(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents) {
  const auto isFree = FreeDaysOf(freeDays, documents);
  const std::optional<std::chrono::year_month_day> next =
      NextSchoolDay(today, schoolDays ? *schoolDays : WeekdaysMondayToFriday(), isFree);
  // Reached when the weekdays are empty or the free days cover the whole search.
  if (!next) {
    return Fail("import: no school day within " + std::to_string(kSchoolDaySearchDays) +
                " days after " + IsoDate(today) + " (school_days and free_days leave none)");
  }
  return *next;
}

std::vector<plan::Representation> EntriesOf(const std::vector<ReadDocument>& documents,
                                            std::chrono::year_month_day date,
                                            const LongNames& longNames) {
  // Pointers into documents, which stay valid because nothing here changes the vectors.
  std::vector<const DatedEntry*> ofDay;
  for (const ReadDocument& document : documents) {
    for (const DatedEntry& dated : document.content.entries) {
      if (dated.date == date) {
        ofDay.push_back(&dated);
      }
    }
  }
  std::vector<plan::Representation> entries;
  // Second listings are dropped while the entries still carry the names the export used; long
  // names then go into the copy, so the documents keep theirs.
  for (const DatedEntry* dated : WithoutSecondListings(std::move(ofDay))) {
    entries.push_back(dated->entry);
    if (!longNames.Empty()) {
      ApplyLongNames(longNames, entries.back());
    }
  }
  // Ordered last, when the long names are in place.
  OrderPlan(entries);
  return entries;
}

}  // namespace vertretungsbot::import
