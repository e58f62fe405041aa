/*
 * Feeds word lists to ParseCommandLine and checks the settings, sources and error texts that come
 * back, then lays a parsed line over configured settings with WithOverrides. The cases hold three
 * promises: a value may follow as the next word or after "=", a wrong word yields an exact
 * message, and an option left out leaves the configured value alone.
 */
#include "import/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;
using std::chrono::year_month_day;

TEST(CommandLineTest, ReadsOptionsInBothFormsAndSources) {
  // "--skip=" passes an empty value, "\\t" is a backslash and a t that must become one tab, and
  // the second --long-names adds to the first. After "--" even a word that starts with dashes is a
  // source.
  const Result<CommandLine> line = ParseCommandLine(
      {"--format", "untis-html", "--today=2026-12-21", "a.htm", "--output-dir", "/tmp/out",
       "--explain", "--separator", "\\t", "--quote='", "--skip=", "--long-names", "GPU004.TXT",
       "--long-names=GPU005.TXT", "--", "--odd-name.htm", "-"});
  ASSERT_TRUE(line) << line.error().Text();
  EXPECT_EQ(line->settings.Format, config::ImportFormat::kUntisHtml);
  EXPECT_EQ(line->today, 2026y / 12 / 21);
  EXPECT_EQ(line->outputDir, "/tmp/out");
  EXPECT_TRUE(line->explain);
  EXPECT_EQ(line->settings.Separator, '\t');
  EXPECT_EQ(line->settings.Quote, '\'');
  EXPECT_EQ(line->settings.Skip, std::vector<std::string>{});
  EXPECT_EQ(line->settings.LongNames, (std::vector<std::string>{"GPU004.TXT", "GPU005.TXT"}));
  EXPECT_EQ(line->sources, (std::vector<std::string>{"a.htm", "--odd-name.htm", "-"}));
  EXPECT_FALSE(line->configPath);
}

TEST(CommandLineTest, SaysWhatIsWrong) {
  struct Case {
    std::vector<std::string_view> words;
    const char* want;
  };
  // 2026 is no leap year, so 2026-02-29 has the right shape but names no day. For --column the
  // message quotes just the field when that is unknown (notes), but the whole value when the
  // header or the "=" is missing.
  const Case cases[] = {
      {{"--fromat", "untis-html"}, "unknown option --fromat"},
      {{"-x"}, "unknown option -x"},
      {{"--format"}, "--format needs a value"},
      {{"--today", "2026-13-01"}, "--today: not a date YYYY-MM-DD: 2026-13-01"},
      {{"--today", "2026-02-29"}, "--today: not a date YYYY-MM-DD: 2026-02-29"},
      {{"--today", "21.12.2026"}, "--today: not a date YYYY-MM-DD: 21.12.2026"},
      {{"--separator", ";;"}, "--separator: not one character or \\t: ;;"},
      {{"--format", "untis-pdf"},
       "--format: not a format (untis-html, untis-gpu014, indiware-mobil, webuntis-monitor): "
       "untis-pdf"},
      {{"--column", "Info=notes"},
       "--column: not a field (hour, class, representative, teacher, subject, room, note, "
       "ignore): notes"},
      {{"--column", "Grund"}, "--column: not HEADER=FIELD: Grund"},
      {{"--column", "=note"}, "--column: not HEADER=FIELD: =note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const Result<CommandLine> line = ParseCommandLine(c.words);
    // Ends the test at the first line that parses, since error() is read next; the trace names the
    // case.
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().Text(), c.want);
  }
}

TEST(CommandLineTest, OverridesReplaceSettingsAndColumnsComeFirst) {
  config::ImportSettings configured;
  configured.Format = config::ImportFormat::kUntisGpu014;
  configured.Sources = {"/srv/export"};
  configured.Separator = ';';
  configured.Columns = {{"Grund", config::PlanField::kIgnore}};
  configured.LongNames = {"GPU004.TXT"};
  configured.Skip = std::vector<std::string>{"x"};

  // With no words nothing is given, so the settings compared here must come back as configured.
  const Result<CommandLine> none = ParseCommandLine({});
  ASSERT_TRUE(none);
  const config::ImportSettings same = WithOverrides(configured, *none);
  EXPECT_EQ(same.Format, configured.Format);
  EXPECT_EQ(same.Sources, configured.Sources);
  EXPECT_EQ(same.Separator, ';');
  EXPECT_EQ(same.Columns, configured.Columns);
  EXPECT_EQ(same.LongNames, configured.LongNames);
  EXPECT_EQ(same.Skip, configured.Skip);

  // An empty --skip still counts as given: it replaces x by an empty list. --long-names is absent,
  // so GPU004.TXT stays, and the Info column lands before the configured Grund.
  const Result<CommandLine> line =
      ParseCommandLine({"--format", "untis-html", "--column", "Info=note", "--skip", "", "a.htm",
                        "b.htm", "--separator", ","});
  ASSERT_TRUE(line) << line.error().Text();
  const config::ImportSettings settings = WithOverrides(configured, *line);
  EXPECT_EQ(settings.Format, config::ImportFormat::kUntisHtml);
  EXPECT_EQ(settings.Sources, (std::vector<std::string>{"a.htm", "b.htm"}));
  EXPECT_EQ(settings.Separator, ',');
  EXPECT_EQ(settings.Columns,
            (std::vector<std::pair<std::string, config::PlanField>>{
                {"Info", config::PlanField::kNote}, {"Grund", config::PlanField::kIgnore}}));
  EXPECT_EQ(settings.Skip, std::vector<std::string>{});
  EXPECT_EQ(settings.LongNames, configured.LongNames);
}

}  // namespace
}  // namespace vertretungsbot::import
