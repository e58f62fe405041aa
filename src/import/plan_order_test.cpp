/*
 * Checks how the sort class is cut out of a list, then the whole order on small plans. Each
 * expected plan is compared as a full vector, so a lost, repeated or misplaced entry fails.
 */
#include "import/plan_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::import {
namespace {

TEST(PlanOrderTest, FirstClassOfAList) {
  EXPECT_EQ(FirstClass("08C2, 08F3"), "08C2");
  EXPECT_EQ(FirstClass(" 7b "), "7b");
  EXPECT_EQ(FirstClass(""), "");
  // The first item counts even when it is blank; the search does not go on to "5a".
  EXPECT_EQ(FirstClass(" , 5a"), "");
  // Parentheses say that the class loses the lesson; it is sorted as itself.
  EXPECT_EQ(FirstClass("(05A3)"), "05A3");
  // The space behind the parenthesis needs the second trim.
  EXPECT_EQ(FirstClass("( 08C2, 08F3)"), "08C2");
  EXPECT_EQ(FirstClass("(06B), (06C)"), "06B");
  EXPECT_EQ(FirstClass("Q1(a)"), "Q1(a)");
}

plan::Representation Entry(const char* hour, const char* classes, const char* note = "") {
  plan::Representation entry;
  entry.Hour = hour;
  entry.Class = classes;
  entry.Note = note;
  return entry;
}

TEST(PlanOrderTest, AClassInParenthesesSortsAsTheClass) {
  std::vector<plan::Representation> entries = {
      Entry("2", "10a"),
      Entry("2", "(05A3)"),
      Entry("1", "05A3"),
      Entry("3", "(5a, 6a)"),
  };
  OrderPlan(entries);
  // "5a" comes before "05A3": 05 equals 5 and the letters match without case, but the latter has a
  // "3" left.
  const std::vector<plan::Representation> want = {
      Entry("3", "(5a, 6a)"),
      Entry("1", "05A3"),
      Entry("2", "(05A3)"),
      Entry("2", "10a"),
  };
  EXPECT_EQ(entries, want);
}

// Ten entries become seven: the repeats of 10a, 5b and 5a "x" go, while "x" and "y" both stay
// because their notes differ. These two tie in class and hour, so they keep their input order.
TEST(PlanOrderTest, OrdersByClassThenHourAndDropsRepeats) {
  std::vector<plan::Representation> entries = {
      Entry("2", "10a"), Entry("5", "5b"),      Entry("1", "5b"),      Entry("3-4", "5a, 6a"),
      Entry("1", ""),    Entry("2", "10a"),     Entry("3", "5a", "x"), Entry("3", "5a", "y"),
      Entry("1", "5b"),  Entry("3", "5a", "x"),
  };
  OrderPlan(entries);
  const std::vector<plan::Representation> want = {
      Entry("3", "5a", "x"), Entry("3", "5a", "y"), Entry("3-4", "5a, 6a"), Entry("1", "5b"),
      Entry("5", "5b"),      Entry("2", "10a"),     Entry("1", ""),
  };
  EXPECT_EQ(entries, want);
}

}  // namespace
}  // namespace vertretungsbot::import
