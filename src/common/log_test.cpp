/*
 * Checks the layout of a log line for fixed moments in fixed time zones, so that the expected text
 * depends on neither the clock nor the zone of the machine.
 */
#include "common/log.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/captured_output.hpp"

namespace vertretungsbot {
namespace {

TEST(LogLine, StampsLocalDateAndTimeThenMessage) {
  struct Case {
    const char* name;
    const char* zone;
    std::time_t when;
    std::string message;
    std::string want;
  };
  // 1640995507 is 307 seconds into 2022 in UTC, hence 00:05:07, a moment whose month, day, hour,
  // minute and second all need a leading zero.
  const Case cases[] = {
      // 2022-04-05 05:30:09 UTC is 07:30:09 in Berlin (summer time).
      {"argument count", "Europe/Berlin", 1649136609, "3", "2022/04/05 07:30:09 3\n"},
      {"utc", "UTC", 1649136609, "3", "2022/04/05 05:30:09 3\n"},
      {"midnight pads", "UTC", 1640995507, "x", "2022/01/01 00:05:07 x\n"},
      {"multi-line message stamped once", "UTC", 1640995507, "a:\n  line 1: b",
       "2022/01/01 00:05:07 a:\n  line 1: b\n"},
      {"empty message", "UTC", 1640995507, "", "2022/01/01 00:05:07 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the call below, since FormatLogLine converts to the zone of the process.
    const support::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatLogLine(c.when, c.message), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot
