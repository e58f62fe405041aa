/*
 * Checks how ReadSettings shares out errors between the wrapper and the posting run, using small
 * YAML files in a temporary directory. One test covers sound files, one covers files that the run
 * reports itself, and one covers a broken section of the wrapper's own.
 */
#include "post_plan/settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/temporary_directory.hpp"

namespace vertretungsbot::post_plan {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

class SettingsTest : public testing::Test {
 protected:
  // The file name is the same each time, so read the settings before writing the next text.
  std::string Write(const std::string& text) { return dir_.Write("config.yaml", text); }

  support::TemporaryDirectory dir_{"vb-settings"};
};

TEST_F(SettingsTest, ThePostPlanSectionAndTheImport) {
  const Result<Settings> set =
      ReadSettings(Write("bot: {user: \"u\"}\npost_plan: {max_age: \"90m\"}\n"
                         "import: {format: \"untis-gpu014\", sources: [\"/srv/GPU014.TXT\"]}\n"),
                   true);
  ASSERT_TRUE(set) << set.error().Text();
  EXPECT_EQ(set->maxAge, minutes(90));
  ASSERT_TRUE(set->import);
  EXPECT_EQ(set->import->Sources, std::vector<std::string>{"/srv/GPU014.TXT"});

  // Without a post_plan section the default of 20 hours applies.
  const Result<Settings> bare = ReadSettings(Write("bot: {user: \"u\"}\n"), false);
  ASSERT_TRUE(bare) << bare.error().Text();
  EXPECT_EQ(bare->maxAge, hours(20));
  EXPECT_FALSE(bare->import);
}

TEST_F(SettingsTest, AFileTheRunCannotUseIsTheRunsToReport) {
  // The first text is broken YAML. The second also has a bad max_age, but its `bot` section is bad
  // too, so the defaults are given.
  for (const char* text : {"bot: [", "bot: {user: [1]}\npost_plan: {max_age: \"x\"}\n"}) {
    SCOPED_TRACE(text);
    const Result<Settings> set = ReadSettings(Write(text), false);
    ASSERT_TRUE(set) << set.error().Text();
    EXPECT_EQ(set->maxAge, hours(20));
  }
  const Result<Settings> missing = ReadSettings(dir_.Text() + "/none.yaml", false);
  ASSERT_TRUE(missing) << missing.error().Text();

  // The import cannot do without the file.
  const Result<Settings> forImport = ReadSettings(dir_.Text() + "/none.yaml", true);
  ASSERT_FALSE(forImport);
  EXPECT_EQ(forImport.error().Text(), "failed to load yaml file open " + dir_.Text() +
                                          "/none.yaml: no such file or directory");
}

TEST_F(SettingsTest, ABrokenSectionOfTheWrappersIsAnError) {
  // The number has no unit, and the `bot` section is sound, so the error belongs to the wrapper.
  // max_age stands on the third line of the text.
  const Result<Settings> set =
      ReadSettings(Write("bot: {user: \"u\"}\npost_plan:\n  max_age: \"20\"\n"), false);
  ASSERT_FALSE(set);
  EXPECT_NE(set.error().Text().find("line 3: invalid value \"20\" for max_age"), std::string::npos)
      << set.error().Text();
}

}  // namespace
}  // namespace vertretungsbot::post_plan
