/*
 * Checks the mobile-plan reader against fixtures and small inline documents: the free days it
 * lists, the spellings of a plan date it takes, and the exact text of each refusal. Tests of good
 * files may go through Read, which takes the result out by ParsedOrEmpty; tests that expect a
 * failure call ReadIndiwareMobil themselves, because they need the error. The messages are
 * compared whole, so a change of wording or of line counting in the reader shows up here.
 */
#include "import/formats/indiware_mobil.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/import_fixtures.hpp"

namespace vertretungsbot::import {
namespace {

using testing::ImportFixture;
using testing::ParsedOrEmpty;
using testing::ShowDates;

IndiwareMobilDay Read(const std::string& bytes, const ReadOptions& options = {}) {
  return ParsedOrEmpty(ReadIndiwareMobil(bytes, options));
}

// Used to build 100 start tags without end tags, past the reader's limit of 64.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// The entries of every fixture are in its .expected file beside it.
TEST(IndiwareMobil, FreeDaysComeWithTheFile) {
  const IndiwareMobilDay parsed = Read(ImportFixture("indiware-mobil/days/PlanKl20261221.xml"));
  // The weekend of 26 and 27 December is not in the list, and the days run on into the next year.
  // The comparison is of the whole vector, so the order counts too.
  EXPECT_EQ(ShowDates(parsed.freeDays),
            (std::vector<std::string>{"2026-12-23", "2026-12-24", "2026-12-25", "2026-12-28",
                                      "2026-12-29", "2026-12-30", "2026-12-31", "2027-01-01"}));
}

TEST(IndiwareMobil, PlanDates) {
  struct Case {
    const char* datumPlan;
    const char* date;  // null: an error
  };
  // Umlaut and "ae" spelling, a lower-case month and surplus blanks all read as dates. "31. Juni"
  // has the right form but is no day of the calendar, and a date in digits alone has the wrong
  // form; both get the same message.
  const Case cases[] = {
      {"Mittwoch, 21. Juni 2017", "2017-06-21"}, {"Montag, 1. März 2027", "2027-03-01"},
      {"Montag, 1. Maerz 2027", "2027-03-01"},   {"  Freitag,  3.  dezember  2027 ", "2027-12-03"},
      {"Mittwoch, 31. Juni 2017", nullptr},      {"21.06.2017", nullptr},
  };
  for (const Case& c : cases) {
    const std::string xml =
        std::string("<VpMobil><Kopf><DatumPlan>") + c.datumPlan + "</DatumPlan></Kopf></VpMobil>";
    auto parsed = ReadIndiwareMobil(xml, {});
    if (c.date == nullptr) {
      // ASSERT, not EXPECT: error() below may only be asked of a result that failed.
      ASSERT_FALSE(parsed.has_value()) << c.datumPlan;
      EXPECT_EQ(parsed.error().Text(), std::string("line 1: Kopf/DatumPlan \"") + c.datumPlan +
                                           "\" holds no date like \"Mittwoch, 21. Juni 2017\"");
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.datumPlan << ": " << parsed.error().Text();
    // A plan with a head and no lessons is valid: its date is still covered, with no entries.
    EXPECT_EQ(ShowDates(parsed->dates), std::vector<std::string>{c.date}) << c.datumPlan;
    EXPECT_TRUE(parsed->entries.empty());
  }
}

TEST(IndiwareMobil, HostileAndBrokenFilesAreErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  const Case cases[] = {
      {"undeclared entity", "<VpMobil>&secret;</VpMobil>", "line 1, column 10: undefined entity"},
      {"binary data", ImportFixture("binary/plan.bin"),
       "byte 8: a NUL byte: binary data, not text"},
      {"empty", "\n", "the file is empty"},
      {"another root", "<?xml version=\"1.0\"?><Plan/>",
       "the root element is <Plan>, not <VpMobil>: not an Indiware mobile plan"},
      {"a monitor page, not well-formed further in",
       ImportFixture("untis-html/class-view/subst_003.htm"),
       "the root element is <html>, not <VpMobil>: not an Indiware mobile plan"},
      {"a GPU014 export", ImportFixture("untis-gpu014/commas/GPU014.TXT"),
       "line 1: text, not the root element <VpMobil>: not an Indiware mobile plan"},
      {"text after the declaration", "<?xml version=\"1.0\"?>\nKlasse;Stunde",
       "line 2: text, not the root element <VpMobil>: not an Indiware mobile plan"},
      {"cut short before the root", "<?xml version=\"1.0\"?>\n",
       "line 2, column 1: no element found"},
      {"no date", "<VpMobil><Kopf/></VpMobil>", "no Kopf/DatumPlan with the plan's date"},
      {"a bad free day",
       "<VpMobil><Kopf><DatumPlan>Montag, 21. Dezember 2026</DatumPlan></Kopf>\n"
       "<FreieTage><ft>2612</ft></FreieTage></VpMobil>",
       "line 2: FreieTage/ft \"2612\" is no date YYMMDD"},
      {"a bad free day after other line ends and an element not read",
       "<VpMobil>\r\n<Kopf><DatumPlan>Montag, 21. Dezember 2026</DatumPlan></Kopf>\r"
       "<FreieTage><Extra>\n<ft>bad</ft></Extra>\n<ft>261223</ft>\r\n<ft>2612</ft></FreieTage>"
       "</VpMobil>",
       "line 6: FreieTage/ft \"2612\" is no date YYMMDD"},
      {"deep nesting", Repeated("<VpMobil>", 100), "line 1: elements nested deeper than 64"},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    auto parsed = ReadIndiwareMobil(c.bytes, {});
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().Text(), c.error) << c.name;
    // The time limit holds for every case, so a refusal must also come quickly, not only with the
    // right text.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.name;
  }
}

}  // namespace
}  // namespace vertretungsbot::import
