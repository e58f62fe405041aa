#include "post_plan/duration.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::post_plan {
namespace {

using std::chrono::seconds;

TEST(DurationTest, ParsesANumberAndAUnit) {
  EXPECT_EQ(ParseDuration("20h"), seconds(72000));
  EXPECT_EQ(ParseDuration("90m"), seconds(5400));
  EXPECT_EQ(ParseDuration("2d"), seconds(172800));
  EXPECT_EQ(ParseDuration("3600s"), seconds(3600));
  for (const char* bad : {"", "h", "20", "20 h", "-1h", "1.5h", "20H", "1w", "99999999999999h"}) {
    EXPECT_EQ(ParseDuration(bad), std::nullopt) << bad;
  }
}

TEST(DurationTest, FormatsTheSettingAndAnAge) {
  EXPECT_EQ(FormatDuration(seconds(72000)), "20h");
  EXPECT_EQ(FormatDuration(seconds(5400)), "90m");
  EXPECT_EQ(FormatDuration(seconds(172800)), "2d");
  EXPECT_EQ(FormatDuration(seconds(3601)), "3601s");
  EXPECT_EQ(FormatDuration(seconds(0)), "0s");
  EXPECT_EQ(FormatAge(seconds(266400 + 125)), "3d 2h");
  EXPECT_EQ(FormatAge(seconds(172800 + 59)), "2d");
  EXPECT_EQ(FormatAge(seconds(75900 + 7)), "21h 5m");
  EXPECT_EQ(FormatAge(seconds(843)), "14m 3s");
  EXPECT_EQ(FormatAge(seconds(9)), "9s");
}

}  // namespace
}  // namespace vertretungsbot::post_plan
