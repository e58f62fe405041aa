#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "import/formats/reader.hpp"
#include "json/reader.hpp"

// The answers of a WebUntis substitution monitor, as pure functions: the
// list's settings, then one day's rows into dated entries.
namespace vertretungsbot::import {

// The likely causes of an answer that is no monitor's, for the failure lines.
inline constexpr std::string_view kMonitorCauses =
    "check that the link names the school as in its WebUntis address and a list marked public, "
    "on the school's current server (many schools moved to SCHOOL.webuntis.com in late 2025)";

// One setting as --explain shows it: its key and its value as answered, in
// compact JSON ("true", "1", "\"1200\""), or "not given".
struct MonitorSetting {
  std::string key;
  std::string value;

  bool operator==(const MonitorSetting&) const = default;
};

struct MonitorSettings {
  json::Value payload;  // as answered: the data request repeats it
  int groupBy = 0;      // 1 by class, 2 by teacher, 0 neither
  // The columns the rows hold, in this order; the cells after them are text.
  // A flag the answer does not give is off, as the monitor page takes it.
  bool showHour = false;
  bool showTime = false;
  bool showClass = false;
  bool showSubject = false;
  bool showRoom = false;
  bool showTeacher = false;
  std::vector<MonitorSetting> read;  // the settings that shape the rows, as answered
};

// The answer to the settings request ({"payload": {...}}). Fails when it is
// not JSON or has no payload object, naming the likely cause.
Result<MonitorSettings> ReadMonitorSettings(std::string_view answer);

struct MonitorDay {
  // entries: the rows of the day, a row listed under several groups once;
  // dates: that one day.
  ParsedExport parsed;
  std::vector<ColumnMapping> columns;  // how the cells map, for --explain
  std::string lastUpdate;              // the plan's last change as answered ("19.10.2026 11:41:02")
  bool showingNextDate = false;
};

// What the import keeps of one day's answer beside its entries, for --explain.
struct WebUntisFacts {
  std::string list;                      // the list's name, as the link gives it
  std::vector<MonitorSetting> settings;  // as read
  std::vector<ColumnMapping> columns;
  std::chrono::year_month_day asked;  // the day the request asked for
  std::string lastUpdate;
  bool showingNextDate = false;
};

// The answer to the data request of the day `asked`. The rows are dated by
// the answer: its nextDate when showingNextDate is true, else its date, and
// `asked` only when it gives none; a day without rows has no entries. Rows of
// break supervision and rows that options.skip names are left out; the
// absent and affected elements, the day messages and regularFreeData are
// never read. Fails when the answer is not JSON, has no payload.rows, says
// importInProgress (a failure to try again later), has a row without a data
// list, a date that is no YYYYMMDD, or rows of the next day without its date.
Result<MonitorDay> ReadMonitorDay(std::string_view answer, const MonitorSettings& settings,
                                  std::chrono::year_month_day asked, const ReadOptions& options);

}  // namespace vertretungsbot::import
