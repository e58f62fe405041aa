/*
 * Checks that a preview is sized and divided as the plan library would do it for a real run. The
 * budget cases compare PreviewBudget with ContentBudget for the room and user ID that each
 * configuration should lead to. The text cases build Base64 plans with Entries and compare the
 * output with SplitPlan's own parts, then cover the single message and a decoding error.
 */
#include "post/preview.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "plan/parts.hpp"

namespace vertretungsbot::post {
namespace {

TEST(PreviewBudgetTest, SizesForTheAccountARunWouldHave) {
  struct Case {
    const char* name;
    config::Bot bot;
    std::string wantRoom;
    std::string wantUser;  // "" counts as the longest
  };
  const std::string room = "!AbCdEfGhIjKlMnOp:example-schule.de";
  // Bot is filled by position: homeserver URL, user, password, room and, in the one row that has
  // it, the token. A field inserted among these would shift the values of each row.
  const Case cases[] = {
      {"user name and the homeserver's host",
       {"https://matrix.example-schule.de:8448/base", "vertretungsbot", "pw", room},
       room,
       "@vertretungsbot:matrix.example-schule.de"},
      {"a user ID as it stands",
       {"https://matrix.example-schule.de", "@bot:example-schule.de", "pw", room},
       room,
       "@bot:example-schule.de"},
      {"an IPv6 host", {"http://[::1]:8008", "bot", "pw", room}, room, "@bot:[::1]"},
      {"a token: the longest, as a run with it",
       {"https://matrix.example-schule.de", "vertretungsbot", "", room, "syt_token"},
       room,
       ""},
      {"no host to tell", {"https://", "bot", "pw", room}, room, ""},
      {"an address that does not parse", {"https://hs example", "bot", "pw", room}, room, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PreviewBudget(config::AccountOf(c.bot), config::RoomOf(c.bot)),
              plan::ContentBudget(c.wantRoom, c.wantUser));
  }
  // Without a configuration both IDs count as 255 characters long; the fill characters matter only
  // for their number.
  EXPECT_EQ(PreviewBudget(), plan::ContentBudget(std::string(255, '!'), std::string(255, '@')));
}

// Gives the entries the hours 1 to `count` and otherwise equal fields, so the size of the plan
// grows with `count` alone. Entries(2) encodes an array of two objects with hours "1" and "2".
std::string Entries(int count) {
  std::string json = "[";
  for (int i = 0; i < count; ++i) {
    json += std::string(i == 0 ? "" : ",") + R"({"hour":")" + std::to_string(i + 1) +
            R"(","class":"7b","teacher":"Herr Weber","note":"Aufgaben im Buch S. 47"})";
  }
  return Base64Encode(json + "]");
}

// The parts' bodies, in order, separated by an empty line: exactly those of
// the split at the second of composition.
TEST(PreviewTextTest, AHeavyDayShowsEachPartsBody) {
  const std::string today = Entries(12);
  const std::size_t budget = 2500;  // a few entries a part
  const std::time_t before = std::time(nullptr);
  const Result<Preview> preview = PreviewText({today, "-"}, budget);
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(preview) << preview.error().Text();
  ASSERT_GE(preview->parts, 2U);
  bool matched = false;
  // PreviewText does not return its time of composition, so each second between the two clock
  // readings is tried. If the clock moves from 100 to 101 during the call, the splits for 100 and
  // 101 are both compared, and one match is enough.
  for (std::time_t composedAt = before; composedAt <= after && !matched; ++composedAt) {
    const auto parts = plan::SplitPlan({today, "-"}, composedAt, budget);
    // The first test is for an error, the second for a plan that could not be split; the loop
    // below dereferences both layers.
    ASSERT_TRUE(parts && *parts);
    std::string want;
    for (const message::MessageContent& part : **parts) {
      want += (want.empty() ? "" : "\n") + part.body + "\n";
    }
    matched = preview->text == want && (*parts)->size() == preview->parts;
  }
  EXPECT_TRUE(matched) << preview->text;

  // Within the budget, or too large but impossible to split: one message.
  const Result<Preview> one = PreviewText({today, "-"}, 65536);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->parts, 1U);
  EXPECT_EQ(one->text.find("(Teil"), std::string::npos);
  // One entry cannot be divided further, so even a budget of 10 bytes yields the whole message
  // instead of an error.
  const Result<Preview> single = PreviewText({Entries(1), "-"}, 10);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->parts, 1U);
  EXPECT_TRUE(single->text.starts_with("**\u26a0\ufe0f Vertretung - Heute**\n")) << single->text;

  // "-" stands for a day without entries, but "--" is taken as Base64 and fails at its first byte.
  // The first day is valid here, so the error must come from the second.
  const Result<Preview> broken = PreviewText({"-", "--"}, budget);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Text(), "illegal base64 data at input byte 0");
}

}  // namespace
}  // namespace vertretungsbot::post
