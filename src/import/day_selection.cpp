#include "import/day_selection.hpp"

#include <algorithm>

#include "import/plan_order.hpp"
#include "import/school_calendar.hpp"

namespace vertretungsbot::import {

std::vector<std::chrono::year_month_day> DatesFound(const std::vector<ReadDocument>& documents) {
  std::vector<std::chrono::year_month_day> dates;
  for (const ReadDocument& document : documents) {
    dates.insert(dates.end(), document.content.dates.begin(), document.content.dates.end());
  }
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
  if (newestDate < today) {
    return Fail(newest->name + ": stale export: its newest date " + IsoDate(newestDate) +
                " is before today " + IsoDate(today));
  }
  return {};
}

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
  std::sort(seen.begin(), seen.end());
  for (const auto& [count, number] : seen) {
    for (unsigned page = 1; page <= count; ++page) {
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

Result<std::chrono::year_month_day> NextDayOf(
    std::chrono::year_month_day today,
    const std::optional<std::vector<std::chrono::weekday>>& schoolDays,
    const std::vector<config::DateRange>& freeDays, const std::vector<ReadDocument>& documents) {
  const auto isFree = [&](std::chrono::year_month_day day) {
    for (const config::DateRange& range : freeDays) {
      if (range.first <= day && day <= range.last) {
        return true;
      }
    }
    for (const ReadDocument& document : documents) {
      const auto listed = FreeDaysNamed(document.facts);
      if (std::find(listed.begin(), listed.end(), day) != listed.end()) {
        return true;
      }
    }
    return false;
  };
  const std::optional<std::chrono::year_month_day> next =
      NextSchoolDay(today, schoolDays ? *schoolDays : WeekdaysMondayToFriday(), isFree);
  if (!next) {
    return Fail("import: no school day within " + std::to_string(kSchoolDaySearchDays) +
                " days after " + IsoDate(today) + " (school_days and free_days leave none)");
  }
  return *next;
}

std::vector<plan::Representation> EntriesOf(const std::vector<ReadDocument>& documents,
                                            std::chrono::year_month_day date,
                                            const LongNames& longNames) {
  std::vector<const DatedEntry*> ofDay;
  for (const ReadDocument& document : documents) {
    for (const DatedEntry& dated : document.content.entries) {
      if (dated.date == date) {
        ofDay.push_back(&dated);
      }
    }
  }
  std::vector<plan::Representation> entries;
  for (const DatedEntry* dated : WithoutSecondListings(std::move(ofDay))) {
    entries.push_back(dated->entry);
    if (!longNames.Empty()) {
      ApplyLongNames(longNames, entries.back());
    }
  }
  OrderPlan(entries);
  return entries;
}

}  // namespace vertretungsbot::import
