#include "import/formats/webuntis_feed.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "import/prepare_import.hpp"
#include "support/import_fixtures.hpp"

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;
using testing::ImportFixture;

constexpr std::string_view kLink =
    "https://afs-engen.webuntis.com/WebUntis/monitor?school=afs+engen&monitorType=subst&"
    "format=Web-Sch%C3%BCler-heute";
constexpr std::string_view kSettingsUrl =
    "https://afs-engen.webuntis.com/WebUntis/monitor/substitution/format?school=afs%20engen";
constexpr std::string_view kDataUrl =
    "https://afs-engen.webuntis.com/WebUntis/monitor/substitution/data?school=afs%20engen";

// A WebUntis of queued answers that records what was posted.
struct Monitor {
  std::deque<Result<http::PostAnswer>> answers;
  std::vector<std::pair<std::string, std::string>> posted;  // URL, body

  Fetcher Fetching() {
    return {
        .get = nullptr,
        .post = [this](std::string_view url, std::string_view body) -> Result<http::PostAnswer> {
          posted.emplace_back(url, body);
          if (answers.empty()) {
            return Fail("no answer: nothing queued");
          }
          Result<http::PostAnswer> answer = std::move(answers.front());
          answers.pop_front();
          return answer;
        }};
  }
};

http::PostAnswer Json(const std::string& fixture) {
  return {200, "OK", ImportFixture("webuntis-monitor/" + fixture), ""};
}

TEST(WebUntisFeed, AsksForTheSettingsThenTheTwoDaysAndDatesRowsAsAnswered) {
  Monitor monitor;
  // Today's list already shows the next day: today has no entries from it,
  // and the next day's own answer repeats its row, one entry.
  monitor.answers = {Json("settings-class.json"), Json("showing-next-date.json"),
                     Json("next-day-2026-12-22.json")};
  config::ImportSettings settings;
  settings.Format = config::ImportFormat::kWebUntisMonitor;
  settings.Sources = {std::string(kLink)};
  const Result<PreparedImport> prepared =
      PrepareImport(settings, 2026y / 12 / 21, monitor.Fetching());
  ASSERT_TRUE(prepared) << prepared.error().Text();

  ASSERT_EQ(monitor.posted.size(), 3u);
  EXPECT_EQ(monitor.posted[0].first, kSettingsUrl);
  EXPECT_EQ(monitor.posted[0].second,
            "{\"formatName\":\"Web-Schüler-heute\",\"schoolName\":\"afs engen\"}");
  EXPECT_EQ(monitor.posted[1].first, kDataUrl);
  EXPECT_TRUE(monitor.posted[1].second.ends_with(
      "\"formatName\":\"Web-Schüler-heute\",\"schoolName\":\"afs engen\",\"date\":20261221,"
      "\"dateOffset\":0}"))
      << monitor.posted[1].second;
  EXPECT_TRUE(monitor.posted[2].second.ends_with("\"date\":20261222,\"dateOffset\":0}"));

  ASSERT_EQ(prepared->documents.size(), 2u);
  EXPECT_EQ(prepared->documents[0].name, std::string(kDataUrl) + " (2026-12-21)");
  EXPECT_EQ(prepared->documents[1].name, std::string(kDataUrl) + " (2026-12-22)");
  EXPECT_EQ(prepared->nextDay, 2026y / 12 / 22);
  EXPECT_TRUE(prepared->todayEntries.empty());
  ASSERT_EQ(prepared->documents[0].content.entries.size(), 1u);
  EXPECT_EQ(prepared->documents[0].content.entries[0].date, 2026y / 12 / 22);
  EXPECT_EQ(prepared->nextDayEntries.size(), 3u);

  const std::string explained = WebUntisExplainText(prepared->documents);
  EXPECT_NE(explained.find("settings of the list \"Web-Schüler-heute\" as read:\n  groupBy: 1\n"),
            std::string::npos)
      << explained;
  EXPECT_NE(explained.find("  showTeacher -> representative, teacher\n"), std::string::npos);
  EXPECT_NE(explained.find("answer for 2026-12-21: rows of 2026-12-22 (showingNextDate), 1 entry, "
                           "last update 21.12.2026 13:05:09\n"),
            std::string::npos)
      << explained;
  // The settings once for the link, before both of its days.
  EXPECT_EQ(explained.find("settings of the list"), explained.rfind("settings of the list"));
}

TEST(WebUntisFeed, EachFailureNamesItsRequestAndCause) {
  const std::string causes(kMonitorCauses);
  const std::string data = std::string(kDataUrl) + " (2026-12-21): ";
  struct Case {
    const char* name;
    std::vector<Result<http::PostAnswer>> answers;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"no answer",
       {Fail("no answer: Could not resolve host: afs-engen.webuntis.com")},
       std::string(kSettingsUrl) + ": no answer: Could not resolve host: afs-engen.webuntis.com"},
      {"login page",
       {http::PostAnswer{302, "Found", "",
                         "https://afs-engen.webuntis.com/WebUntis/?school=afs+engen#/basic/login"}},
       std::string(kSettingsUrl) +
           ": WebUntis sent the request on to "
           "https://afs-engen.webuntis.com/WebUntis/?school=afs+engen#/basic/login, as to its "
           "login page: the list \"Web-Schüler-heute\" is not public (an administrator marks it "
           "public in WebUntis), or the link is not the one the school's screens open"},
      {"status",
       {Json("settings-class.json"), http::PostAnswer{503, "", "<html>", ""}},
       std::string(kDataUrl) + ": the server answered 503 Service Unavailable: " + causes},
      {"unknown school",
       {http::PostAnswer{200, "OK", "{\"payload\":null}", ""}},
       std::string(kSettingsUrl) +
           ": the WebUntis answer to the settings request has no payload: " + causes},
      {"no rows",
       {Json("settings-class.json"), Json("bad/no-rows.json")},
       data + "the WebUntis answer to the data request has no payload.rows: " + causes},
      {"importing",
       {Json("settings-class.json"), Json("import-in-progress.json")},
       data + "the school's WebUntis is importing its plan: try again in a few minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor monitor;
    monitor.answers.assign(c.answers.begin(), c.answers.end());
    ReadOptions options;
    options.days = {2026y / 12 / 21, 2026y / 12 / 22};
    const auto read = ReadWebUntisMonitor(kLink, options, monitor.Fetching());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().Text(), c.failure);
    EXPECT_EQ(monitor.posted.size(), c.answers.size());
  }
}

TEST(WebUntisFeed, EveryRequestOnTheWireCountsAgainstTheFour) {
  const std::string moved = "https://afs-engen2.webuntis.com/WebUntis/monitor/substitution/";
  const std::string spent = "stopped at 4 requests, the most a run sends to WebUntis: ";
  const http::PostAnswer loop{307, "Temporary Redirect", "", std::string(kSettingsUrl)};
  struct Case {
    const char* name;
    std::vector<Result<http::PostAnswer>> answers;
    std::vector<std::string> urls;  // as posted, each with the body of its request
    std::string failure;            // "" when the read succeeds
  };
  const std::vector<Case> cases = {
      {"one redirect followed",
       {http::PostAnswer{308, "", "", moved + "format?school=afs%20engen"},
        Json("settings-class.json"), Json("class-2026-12-21.json"),
        Json("next-day-2026-12-22.json")},
       {std::string(kSettingsUrl), moved + "format?school=afs%20engen", std::string(kDataUrl),
        std::string(kDataUrl)},
       ""},
      {"a redirect loop",
       {loop, loop, loop, loop},
       std::vector<std::string>(4, std::string(kSettingsUrl)),
       std::string(kSettingsUrl) + ": " + spent +
           "the server sends the request on in a loop (307 Temporary Redirect to " +
           std::string(kSettingsUrl) +
           ", already asked): a fault of the server or of a proxy in front of it; try again "
           "later, and tell the school's WebUntis administrator if it stays"},
      // Each request sent on costs two: the next day's would be the fifth.
      {"a moved server",
       {http::PostAnswer{308, "", "", moved + "format?school=afs%20engen"},
        Json("settings-class.json"),
        http::PostAnswer{308, "Permanent Redirect", "", moved + "data?school=afs%20engen"},
        Json("class-2026-12-21.json")},
       {std::string(kSettingsUrl), moved + "format?school=afs%20engen", std::string(kDataUrl),
        moved + "data?school=afs%20engen"},
       std::string(kDataUrl) + ": " + spent + "the server sent the requests on to " + moved +
           "data?school=afs%20engen (308 Permanent Redirect), as a server does that has moved "
           "(many schools moved to SCHOOL.webuntis.com in late 2025): put the monitor link on "
           "the new server into sources"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Monitor monitor;
    monitor.answers.assign(c.answers.begin(), c.answers.end());
    ReadOptions options;
    options.days = {2026y / 12 / 21, 2026y / 12 / 22};
    const auto read = ReadWebUntisMonitor(kLink, options, monitor.Fetching());
    if (c.failure.empty()) {
      ASSERT_TRUE(read) << read.error().Text();
      EXPECT_EQ(read->size(), 2u);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().Text(), c.failure);
    }
    std::vector<std::string> urls;
    for (const auto& [url, body] : monitor.posted) {
      urls.push_back(url);
    }
    EXPECT_EQ(urls, c.urls);
    // A redirected request goes on with its own body.
    ASSERT_GE(monitor.posted.size(), 2u);
    EXPECT_EQ(monitor.posted[1].second, monitor.posted[0].second);
  }
}

TEST(WebUntisFeed, ASecondLinkIsRefusedBeforeAnyRequest) {
  Monitor monitor;
  config::ImportSettings settings;
  settings.Format = config::ImportFormat::kWebUntisMonitor;
  settings.Sources = {std::string(kLink), std::string(kLink) + "-morgen"};
  const Result<PreparedImport> prepared =
      PrepareImport(settings, 2026y / 12 / 21, monitor.Fetching());
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().Text(),
            "import: sources names 2 links, but webuntis-monitor reads one: keep only the link of "
            "the school's monitor list for its students, the one its screens open");
  EXPECT_TRUE(monitor.posted.empty());
}

TEST(WebUntisFeed, ALinkWithCredentialsIsRefusedBeforeAnyRequest) {
  Monitor monitor;
  const auto read = ReadWebUntisMonitor(
      "https://schule:Geheim-1@afs-engen.webuntis.com/WebUntis/monitor?school=afs+engen&format=W",
      {}, monitor.Fetching());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().Text(),
            "the monitor link \"https://schule:***@afs-engen.webuntis.com/WebUntis/"
            "monitor?school=afs+engen&format=W\" holds a user name or password, but the public "
            "monitor needs no account: give the link without them");
  EXPECT_TRUE(monitor.posted.empty());
}

}  // namespace
}  // namespace vertretungsbot::import
