/*
 * Feeds CheckPlanText byte strings from two tables, one of plans that must come back unchanged but
 * for a leading mark, one of plans that must fail with an exact message. No file is needed, as the
 * path is only text for the message. Together the rows fix which problem is reported and how its
 * position is counted.
 */
#include "post_plan/plan_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::post_plan {
namespace {

// In the order in which the messages list them; the expected texts below are built from it.
constexpr char kKeys[] = "hour, class, representative, teacher, subject, room, note";

TEST(PlanTextTest, UsablePlansPassWithoutAByteOrderMark) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // Keys match without regard to case, as with NOTE, and the long s (U+017F) in the folding row
  // counts as s. One known key is enough: the Stunde beside hour in the first row is no error.
  const Case cases[] = {
      {"entries", R"([{"hour":"3","Stunde":"x"},{"NOTE":"entfällt"}])",
       R"([{"hour":"3","Stunde":"x"},{"NOTE":"entfällt"}])"},
      {"byte order mark dropped", "\xEF\xBB\xBF[{\"hour\": \"3\"}]\r\n", "[{\"hour\": \"3\"}]\r\n"},
      {"a later mark stays inside a text", "[{\"note\": \"\xEF\xBB\xBF\"}]",
       "[{\"note\": \"\xEF\xBB\xBF\"}]"},
      {"empty day", "[]", "[]"},
      {"null day", "null", "null"},
      // The tool's decoding judges the shapes and types: not refused here.
      {"object instead of array", R"({"Stunde": "3"})", R"({"Stunde": "3"})"},
      {"number in a field", R"([{"hour": 3}])", R"([{"hour": 3}])"},
      {"a text instead of an entry", R"(["3. Stunde"])", R"(["3. Stunde"])"},
      {"key that folds to one of the seven", "[{\"cla\xC5\xBFs\": \"7b\"}]",
       "[{\"cla\xC5\xBFs\": \"7b\"}]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> checked = CheckPlanText("today.json", c.input);
    ASSERT_TRUE(checked) << checked.error().Text();
    EXPECT_EQ(*checked, c.want);
  }
}

TEST(PlanTextTest, EachProblemIsOneLineNamingTheFile) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // For rows whose first entry is the bad one; the row with a good first entry spells out entry 2.
  const std::string keys =
      std::string("plan file p/today.json: entry 1 has none of the keys ") + kKeys;
  // Offsets count from 0, lines and columns from 1. In the Müller row the second text starts at
  // byte offset 20, which is column 20 and not 21, as ü takes two bytes. The UTF-16 row passes its
  // length, since its NUL bytes would end a plain literal. A repeated key is named once, and after
  // ten names the rest are only counted: twelve keys give ten names and "2 more".
  const Case cases[] = {
      {"Windows-1252", "[{\"note\": \"entf\xE4llt\"}]",
       "plan file p/today.json is not UTF-8: invalid byte 0xe4 at offset 15; it looks like "
       "Windows-1252, where 0xe4 is \"\xC3\xA4\" (U+00E4): save it as UTF-8"},
      {"offset counts the byte order mark", "\xEF\xBB\xBF[{\"note\": \"\x84Zitat\x93\"}]",
       "plan file p/today.json is not UTF-8: invalid byte 0x84 at offset 14; it looks like "
       "Windows-1252, where 0x84 is \"\xE2\x80\x9E\" (U+201E): save it as UTF-8"},
      {"not Windows-1252 either", "[\"\x81\"]",
       "plan file p/today.json is not UTF-8: invalid byte 0x81 at offset 2"},
      {"a cut sequence", "[\"\xC3\"]",
       "plan file p/today.json is not UTF-8: invalid byte 0xc3 at offset 2; it looks like "
       "Windows-1252, where 0xc3 is \"\xC3\x83\" (U+00C3): save it as UTF-8"},
      {"UTF-16", std::string("\xFF\xFE[\0]\0", 6),
       "plan file p/today.json is not UTF-8: invalid byte 0xff at offset 0; it looks like "
       "UTF-16 (it starts with that byte order mark): save it as UTF-8"},
      {"syntax error", "[\n  {\"hour\": \"3\"},\n  {hour: \"4\"}\n]",
       "plan file p/today.json is not valid JSON: line 3, column 4: invalid character 'h' "
       "looking for beginning of object key string"},
      {"columns count characters", "[{\"note\": \"Müller\" \"x\"}]",
       "plan file p/today.json is not valid JSON: line 1, column 20: invalid character '\"' "
       "after object key:value pair"},
      {"line after the mark", "\xEF\xBB\xBF[1,]",
       "plan file p/today.json is not valid JSON: line 1, column 4: invalid character ']' "
       "looking for beginning of value"},
      {"early end", "[{\"hour\": \"3\"},\n",
       "plan file p/today.json is not valid JSON: line 2, column 1: unexpected end of JSON input"},
      {"German keys", R"([{"Stunde": "3", "Klasse": "7b", "Stunde": "4", "Lehrer": "Kaya"}])",
       keys + "; its keys are \"Stunde\", \"Klasse\", \"Lehrer\""},
      {"the first such entry counts", R"([{"hour": "1"}, null, {}])",
       "plan file p/today.json: entry 2 has none of the keys " + std::string(kKeys) +
           "; it is null"},
      {"empty entry", R"([{}])", keys + "; it is {}"},
      {"keys shown on one line", "[{\"a\\nb\": 1, \"\\\"q\\\"\": 2}]",
       keys + "; its keys are \"a\\u000ab\", \"\\\"q\\\"\""},
      {"many keys",
       R"([{"1":"","2":"","3":"","4":"","5":"","6":"","7":"","8":"","9":"","10":"","11":"","12":""}])",
       keys + R"(; its keys are "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" and 2 more)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::string> checked = CheckPlanText("p/today.json", c.input);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::post_plan
