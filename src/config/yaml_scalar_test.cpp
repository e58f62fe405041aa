/*
 * Runs PlainScalarTag and ShortTag over tables of edge cases. Each row gives an input and the
 * exact tag expected, and a failure prints the input, so one wrong row is found without stopping
 * the others.
 */
#include "config/yaml_scalar.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::config {
namespace {

// The edges of each YAML 1.1 form; the common forms are checked through the
// mismatch lines of ParseConfig.
TEST(PlainScalarTagTest, ResolvesByTheYaml11Forms) {
  struct Case {
    const char* value;
    std::string_view want;
  };
  // Many rows sit just beside a valid form: "nULL" and "oN" mix letter case, "08" has a digit that
  // octal lacks, "0x" has no digits, "1e+" has no exponent digits, and "12 " ends in a blank.
  const Case cases[] = {
      {"", "!!null"},     {"~", "!!null"},      {"nULL", "!!str"},      {"~~", "!!str"},
      {"n", "!!bool"},    {"NO", "!!bool"},     {"oN", "!!str"},        {"yES", "!!str"},
      {"ja", "!!str"},    {"0", "!!int"},       {"-0", "!!int"},        {"+7", "!!int"},
      {"00", "!!int"},    {"08", "!!str"},      {"1_", "!!int"},        {"1__2", "!!int"},
      {"_1", "!!str"},    {"+", "!!str"},       {"-", "!!str"},         {"0x", "!!str"},
      {"0x_1f", "!!int"}, {"0xG", "!!str"},     {"0X1", "!!str"},       {"0b", "!!str"},
      {"0b102", "!!str"}, {"0o17", "!!str"},    {"1,000", "!!str"},     {".5", "!!float"},
      {"5.", "!!float"},  {"1_0.5", "!!float"}, {"-1.5e-3", "!!float"}, {"1E+3", "!!float"},
      {"1e", "!!str"},    {"1e+", "!!str"},     {"1e1_0", "!!str"},     {".", "!!str"},
      {"1.2.3", "!!str"}, {"+.inf", "!!float"}, {".Inf", "!!float"},    {"-.INF", "!!float"},
      {"inf", "!!str"},   {"+.nan", "!!str"},   {".nAn", "!!str"},      {"12 ", "!!str"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainScalarTag(c.value), c.want) << "value \"" << c.value << "\"";
  }
}

TEST(ShortTagTest, ShortensOnlyTheCoreSchema) {
  struct Case {
    const char* tag;
    const char* want;
  };
  // The prefix must match whole and at the very start: another year or a leading "x:" leaves the
  // tag as it was, while the bare prefix becomes "!!".
  const Case cases[] = {
      {"tag:yaml.org,2002:str", "!!str"},
      {"tag:yaml.org,2002:", "!!"},
      {"tag:yaml.org,2002:python/none", "!!python/none"},
      {"tag:yaml.org,2003:str", "tag:yaml.org,2003:str"},
      {"!local", "!local"},
      {"!", "!"},
      {"x:tag:yaml.org,2002:str", "x:tag:yaml.org,2002:str"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortTag(c.tag), c.want) << "tag \"" << c.tag << "\"";
  }
}

}  // namespace
}  // namespace vertretungsbot::config
