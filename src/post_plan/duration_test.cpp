/*
 * Checks both formatters on exact multiples, on remainders and at the low end of their range.
 */
#include "post_plan/duration.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::post_plan {
namespace {

using std::chrono::seconds;

TEST(DurationTest, FormatsTheSettingAndAnAge) {
  EXPECT_EQ(FormatDuration(seconds(72000)), "20h");
  EXPECT_EQ(FormatDuration(seconds(5400)), "90m");
  EXPECT_EQ(FormatDuration(seconds(172800)), "2d");
  // One second past the hour rules out h and m, so only s divides it.
  EXPECT_EQ(FormatDuration(seconds(3601)), "3601s");
  EXPECT_EQ(FormatDuration(seconds(0)), "0s");
  EXPECT_EQ(FormatAge(seconds(266400 + 125)), "3d 2h");
  // The 59 s left make 0 whole hours, so the second part is omitted rather than skipping on to
  // seconds.
  EXPECT_EQ(FormatAge(seconds(172800 + 59)), "2d");
  EXPECT_EQ(FormatAge(seconds(75900 + 7)), "21h 5m");
  EXPECT_EQ(FormatAge(seconds(843)), "14m 3s");
  EXPECT_EQ(FormatAge(seconds(9)), "9s");
}

}  // namespace
}  // namespace vertretungsbot::post_plan
