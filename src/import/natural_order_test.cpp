/*
 * Runs a table of text pairs through the comparison, each in both directions, so that swapping the
 * arguments must flip the sign.
 */
#include "import/natural_order.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::import {
namespace {

TEST(NaturalOrderTest, CompareNaturalCountsDigitRunsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  };
  // "007" precedes "7" only by the byte tie-break; the last pair, of 20 and 21 digits, is beyond
  // 64-bit integers.
  const Case cases[] = {
      {"5a", "5b", -1},  {"5b", "10a", -1}, {"10a", "9c", 1},
      {"08C2", "5a", 1}, {"5A", "5a", -1},  {"5a", "5a", 0},
      {"5a", "5A", 1},   {"3", "3-4", -1},  {"3-4", "4", -1},
      {"10", "9", 1},    {"007", "7", -1},  {"Q1", "Q12", -1},
      {"EF", "Q1", -1},  {"", "1", -1},     {"99999999999999999999", "100000000000000000000", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareNatural(c.a, c.b), c.want);
    EXPECT_EQ(CompareNatural(c.b, c.a), -c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::import
