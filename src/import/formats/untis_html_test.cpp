#include "import/formats/untis_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/import_fixtures.hpp"

namespace vertretungsbot::import {
namespace {

using testing::ImportFixture;
using testing::ParsedOrEmpty;
using testing::ShowDates;
using testing::ShowEntries;

UntisHtmlPage Read(const std::string& bytes, const ReadOptions& options = {}) {
  return ParsedOrEmpty(ReadUntisHtml(bytes, options));
}

// A page around a plan table.
std::string Page(const std::string& table, const std::string& title = "21.12.2026 Montag") {
  return "<html><head><meta http-equiv=\"refresh\" content=\"8; url='subst_002.htm'\"></head>"
         "<body><div class=\"mon_title\">" +
         title + "</div><table class=\"mon_list\">" + table + "</table></body></html>\n";
}

std::string Header(const std::vector<std::string>& names) {
  std::string row = "<tr class='list'>";
  for (const auto& name : names) {
    row += "<th class=\"list\">" + name + "</th>";
  }
  return row + "</tr>";
}

std::string Row(const std::vector<std::string>& cells) {
  std::string row = "<tr class='list odd'>";
  for (const auto& cell : cells) {
    row += "<td class=\"list\">" + cell + "</td>";
  }
  return row + "</tr>";
}

// The entries of every fixture are in its .expected file beside it; what a
// page says beyond them is checked here.
TEST(UntisHtml, TeacherViewColumnsAndRefresh) {
  const UntisHtmlPage parsed = Read(ImportFixture("untis-html/teacher-view/subst_001.htm"));
  EXPECT_EQ(parsed.refresh, "subst_002.htm");
  ASSERT_EQ(parsed.columns.size(), 9U);
  EXPECT_EQ(parsed.columns[1], (ColumnMapping{"Art", "type"}));
  EXPECT_EQ(parsed.columns[3], (ColumnMapping{"Schülergruppe", "ignore"}));
  EXPECT_EQ(parsed.columns[4], (ColumnMapping{"(Lehrer)", "teacher"}));
  EXPECT_EQ(parsed.columns[5], (ColumnMapping{"Vertreter", "representative"}));
  EXPECT_EQ(parsed.columns[6], (ColumnMapping{"Grund", "ignore"}));
}

TEST(UntisHtml, DayNotReleasedIsADayWithoutEntries) {
  EXPECT_EQ(Read(ImportFixture("untis-html/teacher-view/subst_002.htm")).refresh, "subst_001.htm");

  const UntisHtmlPage none =
      Read(Page(Header({"Std", "Klasse"}) +
                "<tr class='list'><td class='list' colspan='2'>Keine Vertretungen</td></tr>"));
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.dates.size(), 1U);
  // Text straight inside a table stands before it in the parsed page.
  EXPECT_TRUE(Read(Page("Vertretungen sind nicht freigegeben")).entries.empty());
}

// One day over two pages (Windows-1252, then UTF-8 with a byte order mark),
// the next day on a third (UTF-8 without one).
TEST(UntisHtml, ClassViewPagesChainAndKeepTheirHeaders) {
  EXPECT_EQ(Read(ImportFixture("untis-html/class-view/subst_001.htm")).refresh, "subst_002.htm");
  const UntisHtmlPage second = Read(ImportFixture("untis-html/class-view/subst_002.htm"));
  ASSERT_FALSE(second.columns.empty());
  EXPECT_EQ(second.columns[0], (ColumnMapping{"stunde", "hour"}));
  EXPECT_EQ(Read(ImportFixture("untis-html/class-view/subst_003.htm")).refresh, "subst_001.htm");
}

TEST(UntisHtml, ExplicitEncodingOverridesDetection) {
  ReadOptions options;
  options.encoding = config::TextEncoding::kWindows1252;
  const UntisHtmlPage parsed = Read(ImportFixture("untis-html/class-view/subst_003.htm"), options);
  ASSERT_EQ(parsed.entries.size(), 3U);
  EXPECT_EQ(parsed.entries[2].entry.Representative, "Ã–ZK");  // UTF-8 read as Windows-1252
}

TEST(UntisHtml, SettingsMapUnknownHeadersAndChooseWhatIsSkipped) {
  const std::string page = ImportFixture("untis-html/bad/unknown-column.htm");
  auto refused = ReadUntisHtml(page, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(),
            "line 21: unknown column \"Kommentar\": map it to a field, or to ignore, under "
            "columns in the import section");

  ReadOptions options;
  options.columns = {{"  KOMMENTAR ", config::PlanField::kNote}};
  EXPECT_EQ(ShowEntries(Read(page, options)),
            std::vector<std::string>{"2026-12-21 | 1 | 5a | BAM |  |  |  | Hallo"});
  options.columns = {{"Kommentar", config::PlanField::kIgnore}};
  EXPECT_EQ(ShowEntries(Read(page, options)),
            std::vector<std::string>{"2026-12-21 | 1 | 5a | BAM |  |  |  | "});

  // A reason stays unread whatever it is mapped to.
  options.columns = {{"Grund", config::PlanField::kNote}};
  const UntisHtmlPage teacherView =
      Read(ImportFixture("untis-html/teacher-view/subst_001.htm"), options);
  for (const auto& line : ShowEntries(teacherView)) {
    EXPECT_EQ(line.find("krank"), std::string::npos) << line;
  }

  // `skip` only adds types: break supervision and rows without a class stay out.
  options.skip = std::vector<std::string>{};
  EXPECT_EQ(teacherView.entries.size(),
            Read(ImportFixture("untis-html/teacher-view/subst_001.htm"), options).entries.size());
  options.skip = std::vector<std::string>{"entfall", "Veranst."};
  EXPECT_EQ(
      ShowEntries(Read(ImportFixture("untis-html/teacher-view/subst_001.htm"), options)).size(),
      4U);
}

TEST(UntisHtml, CellForms) {
  struct Case {
    const char* name;
    std::vector<std::string> header;
    std::vector<std::string> cells;
    const char* entry;
  };
  const Case cases[] = {
      {"a struck value and the new one after an arrow",
       {"Std", "Kl.", "Vertr.", "Raum"},
       {"1", "5a", "<strike>MAJ</strike> &rarr; BAM", "<s>101</s>-&gt;102"},
       "2026-12-21 | 1 | 5a | MAJ → BAM |  |  | 101 → 102 | "},
      {"the same value struck and new is no change",
       {"Std", "Klasse", "Vertreter"},
       {"1", "5a", "<s>BAM</s>?BAM"},
       "2026-12-21 | 1 | 5a | BAM |  |  |  | "},
      {"the original subject and room where no new ones are given",
       {"Std", "Klasse", "Fach", "(Fach)", "Raum", "(Raum)"},
       {"2", "5a", "&nbsp;", "MA", "", "101"},
       "2026-12-21 | 2 | 5a |  |  | MA | 101 | "},
      {"type columns",
       {"St", "Klassen", "Entfall", "Vertr. von", "(Le.) nach", "Hinweis"},
       {"3", "5a,5b", "x", "Mo 3", "Di 4", "bitte warten"},
       "2026-12-21 | 3 | 5a, 5b |  |  |  |  | Entfall, verlegt von Mo 3, verlegt nach Di 4: bitte "
       "warten"},
      {"a move text as the type",
       {"Std", "Art", "Klasse"},
       {"3", "-&gt; 02.01. / 3", "5a"},
       "2026-12-21 | 3 | 5a |  |  |  |  | verlegt -> 02.01. / 3"},
      {"a school's own type word",
       {"Std", "Art", "Klasse"},
       {"3", "Exkursion", "5a"},
       "2026-12-21 | 3 | 5a |  |  |  |  | Exkursion"},
      {"markup and blanks inside cells",
       {"Stunden", "Klasse(n)", "Vertreter(in)", "Bemerkung"},
       {" <b>7 -  8</b> ", "<span style='color:#f00'>5a</span>", "<b>BAM</b>", "zwei<br>Zeilen"},
       "2026-12-21 | 7-8 | 5a | BAM |  |  |  | zwei Zeilen"},
  };
  for (const Case& c : cases) {
    const UntisHtmlPage parsed = Read(Page(Header(c.header) + Row(c.cells)));
    EXPECT_EQ(ShowEntries(parsed), std::vector<std::string>{c.entry}) << c.name;
  }
}

TEST(UntisHtml, SeveralDaysOnOnePage) {
  const std::string table = Header({"Std", "Klasse"}) + Row({"1", "5a"});
  const std::string page =
      "<html><body><div class='mon_title'>1.1.2018 Montag</div><table class='mon_list'>" + table +
      "</table><div class='mon_title'>12.4.2016 Dienstag</div><p>Keine Vertretungen</p>" +
      "<div class='mon_title'>8.4.2024 Montag, Woche B (Seite 1 / 5)</div><table "
      "class='mon_list'>" +
      table + "</table></body></html>";
  const UntisHtmlPage parsed = Read(page);
  EXPECT_EQ(ShowEntries(parsed), (std::vector<std::string>{
                                     "2018-01-01 | 1 | 5a |  |  |  |  | ",
                                     "2024-04-08 | 1 | 5a |  |  |  |  | ",
                                 }));
  EXPECT_EQ(ShowDates(parsed.dates),
            (std::vector<std::string>{"2016-04-12", "2018-01-01", "2024-04-08"}));
  EXPECT_TRUE(parsed.refresh.empty());
  EXPECT_EQ(parsed.pages, (std::vector<PageMark>{{std::chrono::year_month_day{
                                                      std::chrono::year{2024},
                                                      std::chrono::month{4}, std::chrono::day{8}},
                                                  1, 5}}));
}

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

TEST(UntisHtml, DeepButClosedOrImpliedElementsAreRead) {
  // Closed elements, and elements whose end tags HTML implies, do not add up.
  const std::string cells =
      Repeated("<tr class='list odd'><td class='list'><span>1</span><td class='list'>5a", 3000);
  const UntisHtmlPage parsed =
      Read("<html><body><div class='mon_title'>21.12.2026</div><table class='mon_list'>" +
           Header({"Std", "Klasse"}) + cells + "</table>" + Repeated("<div>x</div>", 3000) +
           Repeated("<p><br><img src='a.png'>", 3000) + "</body></html>");
  EXPECT_EQ(parsed.entries.size(), 3000U);
}

TEST(UntisHtml, BadPagesAreErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"binary data", ImportFixture("binary/plan.bin"),
       "byte 8: a NUL byte: binary data, not text"},
      {"empty", "  \n", "the file is empty"},
      {"a title without a date", Page(Header({"Std"}), "Montag"),
       "line 1: div.mon_title \"Montag\" holds no date d.m.yyyy"},
      {"an impossible date", Page(Header({"Std"}), "31.2.2026"),
       "line 1: div.mon_title \"31.2.2026\" holds no date d.m.yyyy"},
      {"a date without a table",
       "<html><body><div class='mon_title'>1.1.2018</div>\n<p>Hallo</p></body></html>",
       "line 1: no table.mon_list under the date, and no \"Keine Vertretungen\""},
      {"an empty table", Page(""),
       "line 1: table.mon_list has no rows, and no \"Keine Vertretungen\""},
      {"no header", Page(Row({"1", "5a"})), "line 1: table.mon_list has no header row of th cells"},
      {"a class view without its group row",
       Page(Header({"Stunde", "Vertreter"}) + "\n" + Row({"1", "BAM"})),
       "line 2: a row without a class: the table has no class column and no group row above it"},
      {"more cells than headers", Page(Header({"Std"}) + "\n" + Row({"1", "5a"})),
       "line 2: a row of more cells than the header's 1"},
      // The parser's time grows with the square of such a depth: refused
      // before it parses (a megabyte took a minute).
      {"nesting without end",
       Page(Header({"Std", "Klasse"}) + Row({"1", "5a"})) + "\n" + Repeated("<div>", 200000),
       "line 3: elements nested deeper than 2000: not an Untis monitor page"},
      {"nesting without end, of several kinds",
       Page(Header({"Std", "Klasse"}) + Row({"1", "5a"})) +
           Repeated("<section><ul><blockquote><span>", 600),
       "line 2: elements nested deeper than 2000: not an Untis monitor page"},
  };
  for (const Case& c : cases) {
    auto parsed = ReadUntisHtml(c.bytes, {});
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed.error().Text(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vertretungsbot::import
