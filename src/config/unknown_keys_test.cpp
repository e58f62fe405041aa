/*
 * Checks which known key is proposed for a mistyped one, and which unknown keys a decode reports.
 * NearestKey is called directly on the key tables, while UnknownKeys is handed to DecodeConfig as
 * a collector and emptied afterwards with Take. One test also decodes the same text without a
 * collector, so that collecting is seen not to change the configuration.
 */
#include "config/unknown_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_decoder.hpp"
#include "config/config_keys.hpp"

namespace vertretungsbot::config {
namespace {

TEST(NearestKeyTest, NamesTheKeyATypoMeans) {
  // Declared ahead of the table because its row stores only the pointer from c_str().
  const std::string longKey(200, 'b');
  struct Case {
    const char* section;
    std::span<const KeyRow> rows;
    const char* typo;
    const char* want;
  };
  // The limit is a third of the longer key. "usre" passes because a swap is one change in 4
  // letters; counted as two replacements it would fail. "homeserver_address" is exactly at the
  // limit: 6 changes in 18 letters.
  const Case cases[] = {
      {"bot", kBotKeys, "update", "updates"},
      {"bot", kBotKeys, "romm_id", "room_id"},
      {"bot", kBotKeys, "roomid", "room_id"},
      {"bot", kBotKeys, "passwort", "password"},
      {"bot", kBotKeys, "homeserver", "homeserver_url"},
      {"bot", kBotKeys, "homeserver_address", "homeserver_url"},
      {"bot", kBotKeys, "keep-days", "keep_days"},
      {"bot", kBotKeys, "Access_Token", "access_token"},
      {"bot", kBotKeys, "usre", "user"},  // two letters swapped
      {"import", kImportKeys, "source", "sources"},
      {"import", kImportKeys, "fromat", "format"},
      {"import", kImportKeys, "free_day", "free_days"},
      {"import", kImportKeys, "colums", "columns"},
      {"post_plan", kPostPlanKeys, "maxage", "max_age"},
      {"top level", kRootKeys, "Bot", "bot"},
      {"top level", kRootKeys, "imports", "import"},
      {"top level", kRootKeys, "post-plan", "post_plan"},
      // Nothing near: no guess.
      {"bot", kBotKeys, "colour", ""},
      {"bot", kBotKeys, "device_id", ""},
      {"import", kImportKeys, "timezone", ""},
      {"top level", kRootKeys, "matrix", ""},
      {"top level", kRootKeys, longKey.c_str(), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestKey(c.rows, c.typo), c.want) << c.section << ": " << c.typo;
  }
}

TEST(UnknownKeysTest, TheDecoderNamesThemAndReadsAsBefore) {
  // The anchor p lets two keys lead to one mapping. "maxage" must still be reported once, under
  // post_plan, because "defaults" is itself unknown.
  const std::string yaml =
      "bot:\n"
      "  homeserver_url: https://matrix.example.org\n"
      "  update: changed\n"
      "  colour: blue\n"
      "  rooms:\n"
      "    - {room_id: \"!b:example.org\", classes: [5a], clases: [5b]}\n"
      "import:\n"
      "  format: untis-gpu014\n"
      "  source: /srv/plan\n"
      "  columns: {Vertr-Text-2: note}\n"  // headers, not keys
      "post_plan: &p\n"
      "  maxage: 20h\n"
      "defaults: *p\n"
      "Bot: {update: x}\n";  // an unknown mapping's keys are not looked at
  UnknownKeys unknown;
  const Result<Config> checked = DecodeConfig(yaml, Sections::kAll, &unknown);
  ASSERT_TRUE(checked) << checked.error().Text();
  // The order is that of the text. A key inside a list item is filed under "bot.rooms", without
  // the item's index, and an empty last field means that no known key is near.
  EXPECT_EQ(unknown.Take(), (std::vector<UnknownKey>{{"update", "bot", "updates"},
                                                     {"colour", "bot", ""},
                                                     {"clases", "bot.rooms", "classes"},
                                                     {"source", "import", "sources"},
                                                     {"maxage", "post_plan", "max_age"},
                                                     {"defaults", "", ""},
                                                     {"Bot", "", "bot"}}));

  const Result<Config> plain = DecodeConfig(yaml, Sections::kAll);
  ASSERT_TRUE(plain) << plain.error().Text();
  // A mistyped key must not act as the key it resembles: "update" leaves Updates at kAlways and
  // "source" leaves Sources empty, with or without the collector.
  for (const Config* config : {&*checked, &*plain}) {
    EXPECT_EQ(config->Bot.HomeserverUrl, "https://matrix.example.org");
    EXPECT_EQ(config->Bot.Updates, Updates::kAlways);
    ASSERT_TRUE(config->Import);
    EXPECT_TRUE(config->Import->Sources.empty());
    EXPECT_EQ(config->Import->Columns.size(), 1U);
  }
}

TEST(UnknownKeysTest, KeysOfSectionsThatTheBotReaderSkipsAreKnown) {
  UnknownKeys unknown;
  // Decoding for the bot alone must not turn the other sections' keys into unknown ones.
  ASSERT_TRUE(DecodeConfig("import: {format: untis-html}\npost_plan: {max_age: 20h}\n",
                           Sections::kBot, &unknown));
  EXPECT_EQ(unknown.Take(), std::vector<UnknownKey>{});
}

}  // namespace
}  // namespace vertretungsbot::config
