#include "plan/plan_argument.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "common/base64.hpp"

namespace vertretungsbot::plan {

void PrintTo(const Representation& r, std::ostream* os) {
  *os << "{hour=" << testing::PrintToString(r.Hour) << " class=" << testing::PrintToString(r.Class)
      << " representative=" << testing::PrintToString(r.Representative)
      << " teacher=" << testing::PrintToString(r.Teacher)
      << " subject=" << testing::PrintToString(r.Subject)
      << " room=" << testing::PrintToString(r.Room) << " note=" << testing::PrintToString(r.Note)
      << "}";
}

namespace {

// Optimised builds need a small part of the budget. Unoptimised ones are
// many times slower and get ten times as much, which still fails anything
// worse than linear.
#if defined(__OPTIMIZE__)
constexpr int kBuildFactor = 1;
#else
constexpr int kBuildFactor = 10;
#endif
constexpr auto kDecodeBudget = std::chrono::seconds(1) * kBuildFactor;

Representation Hour(std::string hour) {
  Representation r;
  r.Hour = std::move(hour);
  return r;
}

TEST(PlanArgumentTest, MapsDocumentsOntoEntries) {
  struct Case {
    const char* name;
    std::string json;
    Day want;
  };
  Representation full{"1",     "5a",    "Frau M\xc3\xbcller", "Herr B",
                      "Mathe", "R 101", "f\xc3\xa4llt aus"};
  Representation classOnly;
  classOnly.Class = "7b";
  Representation subjectOnly;
  subjectOnly.Subject = "Deutsch";
  const std::string r = "\xef\xbf\xbd";
  const Case cases[] = {
      {"empty array", "[]", {}},
      {"null", "null", {}},
      {"white space around", " \r\n\t[ ]\n", {}},
      {"array of one null", "[null]", {Representation{}}},
      {"all seven keys",
       R"([{"hour":"1","class":"5a","representative":"Frau Müller","teacher":"Herr B",)"
       R"("subject":"Mathe","room":"R 101","note":"fällt aus"}])",
       {full}},
      {"entries keep their order",
       R"([{"hour":"1"},null,{"hour":"2"}])",
       {Hour("1"), Representation{}, Hour("2")}},
      {"empty object", "[{}]", {Representation{}}},
      {"upper-case key", R"([{"HOUR":"3"}])", {Hour("3")}},
      {"mixed-case key", R"([{"Hour":"3"}])", {Hour("3")}},
      {"long s folds to s", R"([{"cla\u017fs":"7b"}])", {classOnly}},
      {"raw long s folds to s", "[{\"\xc5\xbfubject\":\"Deutsch\"}]", {subjectOnly}},
      {"dotless i does not fold to i", R"([{"hour":"1","representat\u0131ve":"x"}])", {Hour("1")}},
      {"dotted capital I does not fold to i",
       R"([{"hour":"1","representat\u0130ve":"x"}])",
       {Hour("1")}},
      {"escaped key", R"([{"\u0068our":"4"}])", {Hour("4")}},
      {"unknown member ignored, whatever its type",
       R"([{"hour":"1","lesson":5,"x":[{}]}])",
       {Hour("1")}},
      {"later duplicate wins", R"([{"hour":"1","hour":"2"}])", {Hour("2")}},
      {"later folded match wins over earlier exact", R"([{"hour":"1","HOUR":"2"}])", {Hour("2")}},
      {"later exact match wins over earlier folded", R"([{"HOUR":"1","hour":"2"}])", {Hour("2")}},
      {"null member leaves the field unchanged", R"([{"hour":"1","hour":null}])", {Hour("1")}},
      {"null member alone leaves it empty", R"([{"hour":null}])", {Representation{}}},
      {"escapes resolved",
       R"([{"hour":"a\n\"b\u00e4\ud83d\ude00"}])",
       {Hour("a\n\"b\xc3\xa4\xf0\x9f\x98\x80")}},
      {"lone surrogate escape", R"([{"hour":"\udc00"}])", {Hour(r)}},
      {"invalid UTF-8 bytes", "[{\"hour\":\"\xffz\xe2\x9c\"}]", {Hour(r + "z" + r + r)}},
      {"markup kept as text", R"([{"hour":"<b>&amp;"}])", {Hour("<b>&amp;")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Day> day = Base64DecodeAndUnmarshal(Base64Encode(c.json));
    ASSERT_TRUE(day) << day.error().Text();
    EXPECT_EQ(*day, c.want);
  }
}

TEST(PlanArgumentTest, StandardFormsOfTheUrlSafeCasesDecode) {
  Representation note;
  note.Note = "?>";
  const struct {
    const char* argument;
    Day want;
  } cases[] = {
      {"W3siaG91ciI6Ij8/PiJ9XQ==", {Hour("?\?>")}},
      {"W3sibm90ZSI6Ij8+In1d", {note}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const Result<Day> day = Base64DecodeAndUnmarshal(c.argument);
    ASSERT_TRUE(day) << day.error().Text();
    EXPECT_EQ(*day, c.want);
  }
}

TEST(PlanArgumentTest, AcceptsBase64BrokenIntoLines) {
  std::string text = Base64Encode(R"([{"hour":"1","class":"5a"}])");
  for (std::size_t at = text.size() - 1; at > 0; at -= 5) {
    text.insert(at, at % 2 == 0 ? "\r\n" : "\n");
  }
  const Result<Day> day = Base64DecodeAndUnmarshal(text + "\r\n");
  ASSERT_TRUE(day) << day.error().Text();
  ASSERT_EQ(day->size(), 1u);
  EXPECT_EQ((*day)[0].Class, "5a");
}

TEST(PlanArgumentTest, ReportsTheFirstFault) {
  struct Case {
    const char* name;
    std::string argument;
    std::string want;
  };
  const Case cases[] = {
      {"empty argument", "", "unexpected end of JSON input"},
      {"double hyphen", "--", "illegal base64 data at input byte 0"},
      {"hyphen with blank", "- ", "illegal base64 data at input byte 0"},
      {"trailing blank", Base64Encode("[]") + " ", "illegal base64 data at input byte 4"},
      {"missing pad", "W10", "illegal base64 data at input byte 0"},
      // [{"hour":"??>"}] and [{"note":"?>"}], whose standard forms hold '/' and '+'
      {"URL-safe underscore", "W3siaG91ciI6Ij8_PiJ9XQ==", "illegal base64 data at input byte 15"},
      {"URL-safe minus", "W3sibm90ZSI6Ij8-In1d", "illegal base64 data at input byte 15"},
      {"object instead of array", Base64Encode(R"({"hour":"1"})"),
       "json: cannot unmarshal object into value of type []Representation"},
      {"string at top level", Base64Encode(R"("x")"),
       "json: cannot unmarshal string into value of type []Representation"},
      {"number at top level", Base64Encode("3"),
       "json: cannot unmarshal number into value of type []Representation"},
      {"bool at top level", Base64Encode("true"),
       "json: cannot unmarshal bool into value of type []Representation"},
      {"string element", Base64Encode(R"(["x"])"),
       "json: cannot unmarshal string into value of type Representation"},
      {"array element", Base64Encode("[[]]"),
       "json: cannot unmarshal array into value of type Representation"},
      {"number member", Base64Encode(R"([{"hour":3}])"),
       "json: cannot unmarshal number into field Representation.hour of type string"},
      {"folded key names the canonical key", Base64Encode(R"([{"HOUR":3}])"),
       "json: cannot unmarshal number into field Representation.hour of type string"},
      {"bool member", Base64Encode(R"([{"note":false}])"),
       "json: cannot unmarshal bool into field Representation.note of type string"},
      {"object member", Base64Encode(R"([{"room":{}}])"),
       "json: cannot unmarshal object into field Representation.room of type string"},
      {"array member", Base64Encode(R"([{"teacher":["a"]}])"),
       "json: cannot unmarshal array into field Representation.teacher of type string"},
      {"first of several mismatches",
       Base64Encode(R"([{"class":"a","subject":1},{"room":true},2])"),
       "json: cannot unmarshal number into field Representation.subject of type string"},
      {"element mismatch before member mismatch", Base64Encode(R"([1,{"hour":2}])"),
       "json: cannot unmarshal number into value of type Representation"},
      {"syntax error after a mismatch", Base64Encode(R"([{"hour":1},x])"),
       "invalid character 'x' looking for beginning of value"},
      {"text after the array", Base64Encode("[] []"),
       "invalid character '[' after top-level value"},
      {"array cut short", Base64Encode(R"([{"hour":"1"})"), "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Day> day = Base64DecodeAndUnmarshal(c.argument);
    ASSERT_FALSE(day);
    EXPECT_EQ(day.error().Text(), c.want);
  }
}

TEST(PlanArgumentTest, TenMebibytesDecodeQuickly) {
  const std::string entry =
      R"({"hour":"1","class":"5a","representative":"Frau M\u00fcller","teacher":"Herr B",)"
      R"("subject":"Mathe","room":"R 101","note":"f\u00e4llt aus"})";
  std::string json = "[" + entry;
  std::size_t entries = 1;
  for (; json.size() < (15U << 19); ++entries) {  // 7.5 MiB of JSON, 10 MiB of Base64
    json += ',';
    json += entry;
  }
  json += "]";
  const std::string argument = Base64Encode(json);
  ASSERT_GE(argument.size(), 10U << 20);
  const auto start = std::chrono::steady_clock::now();
  const Result<Day> day = Base64DecodeAndUnmarshal(argument);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(day) << day.error().Text();
  ASSERT_EQ(day->size(), entries);
  EXPECT_EQ(day->back().Representative, "Frau M\xc3\xbcller");
  EXPECT_LT(elapsed, kDecodeBudget);
}

// A 10 MiB argument of many small wrong values is refused as quickly: the
// entries gathered so far are dropped at the first mismatch.
TEST(PlanArgumentTest, TenMebibytesOfSmallMismatchesFailQuickly) {
  struct Case {
    const char* name;
    std::string element;
    std::string want;
  };
  const Case cases[] = {
      {"numbers", "0", "json: cannot unmarshal number into value of type Representation"},
      {"members", R"({"hour":1})",
       "json: cannot unmarshal number into field Representation.hour of type string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = "[" + c.element;
    while (json.size() < (15U << 19)) {
      json += ',';
      json += c.element;
    }
    json += ']';
    const std::string argument = Base64Encode(json);
    const auto start = std::chrono::steady_clock::now();
    const Result<Day> day = Base64DecodeAndUnmarshal(argument);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(day);
    EXPECT_EQ(day.error().Text(), c.want);
    EXPECT_LT(elapsed, kDecodeBudget);
  }
}

// "-" is a day without entries, whatever else is decoded; today's failure
// is the one reported when both fail.
TEST(PlanArgumentTest, DecodePlanTakesBothDaysTodayFirst) {
  const std::string one = Base64Encode(R"([{"hour":"1"}])");
  const std::string two = Base64Encode(R"([{"hour":"2"},{"hour":"3"}])");
  const Result<DecodedPlan> both = DecodePlan({one, two});
  ASSERT_TRUE(both) << both.error().Text();
  EXPECT_EQ(both->todayRepresentation, Day{Hour("1")});
  EXPECT_EQ(both->nextDayRepresentation, (Day{Hour("2"), Hour("3")}));

  const Result<DecodedPlan> empty = DecodePlan({"-", "-"});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->todayRepresentation.empty() && empty->nextDayRepresentation.empty());

  struct Case {
    const char* name;
    PlanArguments arguments;
    std::string want;
  };
  const Case cases[] = {
      {"today malformed", {"--", "-"}, "illegal base64 data at input byte 0"},
      {"next day malformed", {"-", ""}, "unexpected end of JSON input"},
      {"both: today's", {"", "--"}, "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<DecodedPlan> decoded = DecodePlan(c.arguments);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Text(), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::plan
