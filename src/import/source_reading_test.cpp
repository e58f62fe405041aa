#include "import/source_reading.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "import/prepare_import.hpp"

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;

std::string MonitorPage(const std::string& refresh) {
  return "<html><head><meta http-equiv=\"refresh\" content=\"8; URL=" + refresh +
         "\"></head><body><div class=\"mon_title\">21.12.2026 Montag</div>"
         "<table class=\"mon_list\"><tr><th>Klasse(n)</th><th>Stunde</th></tr>"
         "<tr class=\"list odd\"><td>5a</td><td>1</td></tr></table></body></html>\n";
}

// A web server of fixed answers that records what was asked for.
struct Server {
  std::map<std::string, std::string> pages;
  std::vector<std::string> asked;

  Fetcher Fetching() {
    return {.get = [this](std::string_view url) -> Result<std::string> {
              asked.emplace_back(url);
              const auto page = pages.find(std::string(url));
              if (page == pages.end()) {
                return Fail("the server answered 404 Not Found");
              }
              return page->second;
            },
            .post = nullptr};
  }
};

TEST(SourceReading, ARefreshChainStaysOnTheFirstPagesServer) {
  struct Case {
    std::string refresh;
    std::string failure;
  };
  const std::string first = "http://plan:Geheim-1@school.example/mon/subst_001.htm";
  const std::string shown = "http://plan:***@school.example/mon/subst_001.htm";
  const std::vector<Case> cases = {
      {"file:///etc/passwd", shown + ": the refresh target \"file:///etc/passwd\" is no http or "
                                     "https URL"},
      {"http://127.0.0.1:8080/admin", shown + ": the refresh target "
                                              "\"http://127.0.0.1:8080/admin\" is on another "
                                              "server than the first page"},
      {"//elsewhere.example/subst_002.htm", shown + ": the refresh target "
                                                    "\"http://elsewhere.example/subst_002.htm\" is "
                                                    "on another server than the first page"},
      {"https://school.example/mon/subst_002.htm",
       shown + ": the refresh target \"https://school.example/mon/subst_002.htm\" is on another "
               "server than the first page"},
  };
  for (const Case& c : cases) {
    Server server;
    server.pages[first] = MonitorPage(c.refresh);
    const auto read = ReadSource(first, config::ImportFormat::kUntisHtml, {}, server.Fetching());
    ASSERT_FALSE(read) << c.refresh;
    EXPECT_EQ(read.error().Text(), c.failure);
    EXPECT_EQ(server.asked, std::vector<std::string>{first}) << c.refresh;
  }
}

TEST(SourceReading, ARefreshChainOnTheSameServerIsFollowedWithItsCredentials) {
  Server server;
  const std::string first = "http://plan:Geheim-1@school.example/mon/subst_001.htm";
  const std::string second = "http://plan:Geheim-1@school.example/mon/subst_002.htm";
  server.pages[first] = MonitorPage("subst_002.htm");
  server.pages[second] = MonitorPage("./subst_001.htm");
  const auto read = ReadSource(first, config::ImportFormat::kUntisHtml, {}, server.Fetching());
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->documents.size(), 2U);
  EXPECT_EQ(read->documents.at(1).name, "http://plan:***@school.example/mon/subst_002.htm");
  EXPECT_EQ(server.asked, (std::vector<std::string>{first, second}));
}

TEST(SourceReading, AFileWithoutEndIsCutOff) {
  const Result<std::string> bytes = ReadSourceBytes("/dev/zero", UrlGetter());
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().Text(), "read /dev/zero: larger than 64 MiB: not a plan export");
}

TEST(PrepareImport, ALongNamesUrlShowsNoPassword) {
  struct Case {
    std::string url;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"https://plan:Geheim-1@school.example/GPU004.TXT",
       "https://plan:***@school.example/GPU004.TXT: line 1: 1 field where a master-data row has "
       "2 or more (separator ',')"},
      {"https://plan:Geheim-1@school.example/lehrer.txt",
       "https://plan:***@school.example/lehrer.txt: not a master-data file: its name must hold "
       "GPU003 (classes), GPU004 (teachers), GPU005 (rooms) or GPU006 (subjects)"},
  };
  for (const Case& c : cases) {
    Server server;
    const std::string source = "https://school.example/GPU014.TXT";
    server.pages[source] =
        "1,\"20261221\",1,0,0,\"MÜL\",\"BAM\",\"D\",,,,\"101\",,,\"5a\",,,0,,,,\n";
    server.pages[c.url] = "nur ein Feld\n";
    config::ImportSettings settings;
    settings.Format = config::ImportFormat::kUntisGpu014;
    settings.Sources = {source};
    settings.LongNames = {c.url};
    const auto prepared =
        PrepareImport(settings, std::chrono::year_month_day{2026y / 12 / 21}, server.Fetching());
    ASSERT_FALSE(prepared) << c.url;
    EXPECT_EQ(prepared.error().Text(), c.failure);
  }
}

}  // namespace
}  // namespace vertretungsbot::import
