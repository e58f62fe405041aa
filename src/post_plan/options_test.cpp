#include "post_plan/options.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::post_plan {
namespace {

TEST(OptionsTest, OptionsBeforeExactlyTwoFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool valid;
    bool preview;
    std::optional<std::string> maxAge;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"two files", {"a.json", "-"}, true, false, {}, {"a.json", "-"}},
      {"preview", {"--preview", "-", "-"}, true, true, {}, {"-", "-"}},
      {"max age", {"--max-age", "2d", "-", "b"}, true, false, "2d", {"-", "b"}},
      {"max age with =", {"--max-age=90m", "--preview", "-", "-"}, true, true, "90m", {"-", "-"}},
      {"an option after a file is a file", {"-", "--preview"}, true, false, {}, {"-", "--preview"}},
      {"an unknown option is a file", {"--today", "-"}, true, false, {}, {"--today", "-"}},
      {"one file", {"--preview", "-"}, false, false, {}, {}},
      {"three files", {"-", "-", "-"}, false, false, {}, {}},
      {"no value", {"--max-age"}, false, false, {}, {}},
      {"nothing", {}, false, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Options> options = ParseOptions(c.arguments);
    ASSERT_EQ(options.has_value(), c.valid);
    if (c.valid) {
      EXPECT_EQ(options->preview, c.preview);
      EXPECT_EQ(options->maxAge, c.maxAge);
      EXPECT_EQ(options->files, c.files);
    }
  }
}

}  // namespace
}  // namespace vertretungsbot::post_plan
