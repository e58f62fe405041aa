#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "import/formats/reader.hpp"

namespace vertretungsbot::import {

// What only a day file of the mobile XML tells, beside its entries and dates.
struct IndiwareMobilFacts {
  std::vector<std::chrono::year_month_day> freeDays;  // FreieTage, ascending
  // Kopf/zeitstempel: when the file was written; nullopt when it has none
  // that reads as a time.
  std::optional<std::chrono::local_seconds> written;
};

struct IndiwareMobilDay : ParsedExport, IndiwareMobilFacts {};

// One day file of the mobile XML (PlanKlYYYYMMDD.xml, root VpMobil). Refuses a
// document type declaration with an internal subset, any entity declaration
// and any entity it does not know; nothing outside the bytes is ever loaded.
Result<IndiwareMobilDay> ReadIndiwareMobil(std::string_view bytes, const ReadOptions& options);

}  // namespace vertretungsbot::import
