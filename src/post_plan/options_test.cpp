/*
 * Runs ParseOptions over a table of command lines, accepted and refused, and compares the parsed
 * fields of the accepted ones. The rows pin down where options stop and files begin, and how many
 * files each mode takes.
 */
#include "post_plan/options.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::post_plan {
namespace {

TEST(OptionsTest, OptionsBeforeExactlyTwoFiles) {
  // Rows fill these members by position, so a new member belongs at the end with a default, or
  // each row has to change.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // When false, ParseOptions must return nullopt and the row's remaining expectations are never
    // compared, so they are just filler.
    bool valid;
    bool preview;
    bool from;
    std::optional<std::string> maxAge;
    std::vector<std::string> files;
    // This and autoFrom have defaults so that rows without --today or --auto can leave them out.
    std::optional<std::string> today = {};
    bool autoFrom = false;
  };
  // In the row with "--to", the first argument matches no option, so parsing stops at index 0 and
  // both arguments become files. With "--from", "a.json", "-" it stops at index 1, leaving two
  // files where --from allows none, hence the refusal.
  const Case cases[] = {
      {"two files", {"a.json", "-"}, true, false, false, {}, {"a.json", "-"}},
      {"preview", {"--preview", "-", "-"}, true, true, false, {}, {"-", "-"}},
      {"max age", {"--max-age", "2d", "-", "b"}, true, false, false, "2d", {"-", "b"}},
      {"max age with =",
       {"--max-age=90m", "--preview", "-", "-"},
       true,
       true,
       false,
       "90m",
       {"-", "-"}},
      {"an option after a file is a file",
       {"-", "--preview"},
       true,
       false,
       false,
       {},
       {"-", "--preview"}},
      {"an unknown option is a file", {"--to", "-"}, true, false, false, {}, {"--to", "-"}},
      {"one file", {"--preview", "-"}, false, false, false, {}, {}},
      {"three files", {"-", "-", "-"}, false, false, false, {}, {}},
      {"no value", {"--max-age"}, false, false, false, {}, {}},
      {"nothing", {}, false, false, false, {}, {}},
      {"from", {"--from"}, true, false, true, {}, {}},
      {"from with preview and max age",
       {"--preview", "--max-age=3d", "--from"},
       true,
       true,
       true,
       "3d",
       {}},
      {"from with files", {"--from", "a.json", "-"}, false, false, false, {}, {}},
      {"from today", {"--today", "2026-12-22", "--from"}, true, false, true, {}, {}, "2026-12-22"},
      {"today with =", {"--from", "--today=x"}, true, false, true, {}, {}, "x"},
      {"today without from is the caller's to refuse",
       {"--today", "2026-12-22", "-", "-"},
       true,
       false,
       false,
       {},
       {"-", "-"},
       "2026-12-22"},
      {"today without a value", {"--from", "--today"}, false, false, false, {}, {}},
      {"auto takes the two files",
       {"--auto", "a.json", "-"},
       true,
       false,
       false,
       {},
       {"a.json", "-"},
       {},
       true},
      {"auto with preview and today",
       {"--preview", "--today=2026-12-22", "--auto", "-", "b"},
       true,
       true,
       false,
       {},
       {"-", "b"},
       "2026-12-22",
       true},
      {"auto without files", {"--auto"}, false, false, false, {}, {}},
      {"auto and from", {"--auto", "--from"}, false, false, false, {}, {}},
      {"auto and from with files", {"--from", "--auto", "-", "-"}, false, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, since the assertions below share the same lines
    // for all rows.
    SCOPED_TRACE(c.name);
    const std::optional<Options> options = ParseOptions(c.arguments);
    // ASSERT rather than EXPECT: a mismatch leaves the test here, before an empty optional could
    // be dereferenced below. The rows after it are then not run.
    ASSERT_EQ(options.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(options->preview, c.preview);
      EXPECT_EQ(options->from, c.from);
      EXPECT_EQ(options->autoFrom, c.autoFrom);
      // The text is compared as given: "--today=x" is expected to yield "x", because the parser
      // does not check that the value is a date.
      EXPECT_EQ(options->today, c.today);
      EXPECT_EQ(options->maxAge, c.maxAge);
      EXPECT_EQ(options->files, c.files);
    }
  }
}

}  // namespace
}  // namespace vertretungsbot::post_plan
