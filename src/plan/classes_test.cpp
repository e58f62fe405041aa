/*
 * Checks which class fields a list of patterns covers, and that filtering a day keeps the right
 * entries in their order. The first test asks NamesOneOf directly, so splitting, trimming and
 * matching are tested together; the second runs EntriesOfClasses on a small day.
 */
#include "plan/classes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::plan {
namespace {

TEST(ClassesTest, MatchesByNameOrPrefix) {
  struct Case {
    const char* name;
    std::vector<std::string> patterns;
    std::string classField;
    bool want;
  };
  // " , ()" splits into a blank and "()", both of which are empty once bare, so even "*" finds no
  // class. In "Q*1" the star is not last, so the pattern is compared as a plain name.
  const Case cases[] = {
      {"the same name", {"05A3"}, "05A3", true},
      {"another name", {"05A3"}, "05A4", false},
      {"case does not matter", {"q1a"}, "Q1A", true},
      {"parentheses of a dropped lesson", {"05A3"}, "(05A3)", true},
      {"parentheses in the configuration", {"(05a3)"}, "05A3", true},
      {"blanks inside parentheses", {"05A3"}, "( 05A3 )", true},
      {"one of a list", {"05B3"}, "05A3, 05B3", true},
      {"a list without blanks", {"05B3"}, "05A3,05B3", true},
      {"a list with blanks and parentheses", {"05C3"}, " 05A3 ,(05C3) ", true},
      {"a list naming none", {"05C3"}, "05A3, 05B3", false},
      {"a part of a name is no name", {"5A"}, "05A3", false},
      {"a name is no list", {"05A3, 05B3"}, "05A3", false},
      {"a prefix", {"Q1*"}, "Q1B", true},
      {"a prefix is a name too", {"Q1*"}, "Q1", true},
      {"a prefix in any case, in a list", {"q1*"}, "10A, (Q1C)", true},
      {"a prefix that does not begin the name", {"5*"}, "05A3", false},
      {"a short prefix", {"5*"}, "5b", true},
      {"a star alone is every class", {"*"}, "7C", true},
      {"a star is no class of its own", {"*"}, " , ()", false},
      {"the star only at the end", {"Q*1"}, "Q11", false},
      {"an empty class field", {"05A3", "*"}, "", false},
      {"the second pattern", {"10A", "05*"}, "05A3", true},
      {"no patterns", {}, "05A3", false},
      {"not ASCII, compared as written", {"5ä"}, "5Ä", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesOneOf(c.classField, c.patterns), c.want) << c.name;
  }
}

TEST(ClassesTest, KeepsTheEntriesOfTheClassesInOrder) {
  // The second value of each entry is its class field; the last one only tells the entries apart.
  const Day day = {
      {"1", "05A3, 05B3", "", "", "", "", "a"},
      {"2", "06A", "", "", "", "", "b"},
      {"3", "(05B3)", "", "", "", "", "c"},
      {"4", "", "", "", "", "", "d"},
  };
  const std::vector<std::string> classes = {"05b3"};
  const Day kept = EntriesOfClasses(day, classes);
  // Stops the test on a wrong size, since kept[0] and kept[1] would otherwise be read out of
  // range.
  ASSERT_EQ(kept.size(), 2U);
  EXPECT_EQ(kept[0], day[0]);
  EXPECT_EQ(kept[1], day[2]);
  EXPECT_TRUE(EntriesOfClasses(day, std::vector<std::string>{"7*"}).empty());
}

}  // namespace
}  // namespace vertretungsbot::plan
