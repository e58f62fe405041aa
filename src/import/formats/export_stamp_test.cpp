/*
 * Checks the stamp parser on texts as exports write them and on near misses, then the search for
 * the label in whole pages. Results are compared through StampText, so these tests cover the
 * formatting as well.
 */
#include "import/formats/export_stamp.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::import {
namespace {

TEST(ExportStamp, ReadsTheTimesTheExportsWrite) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"21.12.2026 07:42", "2026-12-21 07:42"},
      {"  20.12.2026, 18:05", "2026-12-20 18:05"},
      {"&nbsp;8.4.2024 7:05</p>", "2024-04-08 07:05"},
      {"31.2.2026 07:42", std::nullopt},
      {"21.12.26 07:42", std::nullopt},
      {"21.12.2026", std::nullopt},
      {"21.12.2026 24:00", std::nullopt},
      {"Montag", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto stamp = ParseExportStamp(c.text);
    // Both sides are optional strings, so a refused stamp matches only a case that wants nullopt;
    // the input is printed on a mismatch.
    EXPECT_EQ(stamp ? std::optional(StampText(*stamp)) : std::nullopt, c.want) << c.text;
  }
}

TEST(ExportStamp, FindsTheStandWhereverThePageKeepsIt) {
  const auto inHead =
      FindUntisStand("<p>Schuljahr 2026/2027 <span>&nbsp;</span> Stand: 21.12.2026 07:42</p>");
  ASSERT_TRUE(inHead);
  EXPECT_EQ(StampText(*inHead), "2026-12-21 07:42");
  // "kein" after the first label is no date, so the search has to go on to the second.
  const auto inComment = FindUntisStand("<!-- Stand: kein --><!-- Stand: 18.12.2026 15:10 -->");
  ASSERT_TRUE(inComment);
  EXPECT_EQ(StampText(*inComment), "2026-12-18 15:10");
  EXPECT_FALSE(FindUntisStand("<h2>Vertretungen</h2>"));
}

}  // namespace
}  // namespace vertretungsbot::import
