#include "common/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace vertretungsbot {
namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) {
      old_ = old;
      hadOld_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(LogLine, StampsLocalDateAndTimeThenMessage) {
  struct Case {
    const char* name;
    const char* zone;
    std::time_t when;
    std::string message;
    std::string want;
  };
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
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatLogLine(c.when, c.message), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot
