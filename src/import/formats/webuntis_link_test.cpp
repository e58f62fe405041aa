#include "import/formats/webuntis_link.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::import {
namespace {

TEST(WebUntisLink, SplitsTheLinkIntoServerSchoolListAndRequests) {
  struct Case {
    const char* name;
    std::string link;
    MonitorLink want;
  };
  const Case cases[] = {
      {"hosted, blank as +, list with an umlaut",
       "https://mese.webuntis.com/WebUntis/"
       "monitor?school=afs+engen&monitorType=subst&format=Web-Sch%C3%BCler-heute",
       {"https://mese.webuntis.com/WebUntis", "afs engen", "Web-Schüler-heute",
        "https://mese.webuntis.com/WebUntis/monitor/substitution/format?school=afs%20engen",
        "https://mese.webuntis.com/WebUntis/monitor/substitution/data?school=afs%20engen"}},
      {"a plus sign in the school, escaped",
       "https://gym.webuntis.com/WebUntis/monitor?school=Gym%2BReal&format=Heute",
       {"https://gym.webuntis.com/WebUntis", "Gym+Real", "Heute",
        "https://gym.webuntis.com/WebUntis/monitor/substitution/format?school=Gym%2BReal",
        "https://gym.webuntis.com/WebUntis/monitor/substitution/data?school=Gym%2BReal"}},
      {"own server with port and prefix, no school, final slash",
       "http://untis.example.org:8080/schule/WebUntis/monitor/?monitorType=subst&format=Vertretung",
       {"http://untis.example.org:8080/schule/WebUntis", "", "Vertretung",
        "http://untis.example.org:8080/schule/WebUntis/monitor/substitution/format",
        "http://untis.example.org:8080/schule/WebUntis/monitor/substitution/data"}},
      {"case of scheme, path and keys; fragment dropped",
       "HTTPS://Ex.webuntis.com/webuntis/Monitor?FORMAT=Liste%201&School=ex&monitortype=SUBST#top",
       {"https://Ex.webuntis.com/webuntis", "ex", "Liste 1",
        "https://Ex.webuntis.com/webuntis/monitor/substitution/format?school=ex",
        "https://Ex.webuntis.com/webuntis/monitor/substitution/data?school=ex"}},
  };
  for (const Case& c : cases) {
    const Result<MonitorLink> link = ParseMonitorLink(c.link);
    ASSERT_TRUE(link.has_value()) << c.name << ": " << link.error().Text();
    EXPECT_EQ(*link, c.want) << c.name;
  }
}

TEST(WebUntisLink, RefusesCredentialsAndWhatIsNoMonitorLink) {
  const std::string looksLike =
      " is no WebUntis monitor link, which reads "
      "https://SERVER/WebUntis/monitor?school=SCHOOL&monitorType=subst&format=LIST "
      "(the link the school's screens open)";
  struct Case {
    const char* name;
    std::string link;
    std::string want;
  };
  const Case cases[] = {
      {"user and password",
       "https://admin:geheim@x.webuntis.com/WebUntis/monitor?school=s&format=f",
       "the monitor link \"https://admin:***@x.webuntis.com/WebUntis/monitor?school=s&format=f\" "
       "holds a user name or password, but the public monitor needs no account: give the link "
       "without them"},
      {"user alone", "https://admin@x.webuntis.com/WebUntis/monitor?format=f",
       "the monitor link \"https://admin@x.webuntis.com/WebUntis/monitor?format=f\" holds a user "
       "name or password, but the public monitor needs no account: give the link without them"},
      {"the login page", "https://x.webuntis.com/WebUntis/?school=s#/basic/login",
       "\"https://x.webuntis.com/WebUntis/?school=s#/basic/login\"" + looksLike},
      {"no list", "https://x.webuntis.com/WebUntis/monitor?school=s&monitorType=subst",
       "\"https://x.webuntis.com/WebUntis/monitor?school=s&monitorType=subst\"" + looksLike},
      {"empty list", "https://x.webuntis.com/WebUntis/monitor?school=s&format=",
       "\"https://x.webuntis.com/WebUntis/monitor?school=s&format=\"" + looksLike},
      {"another monitor", "https://x.webuntis.com/WebUntis/monitor?monitorType=tt&format=f",
       "\"https://x.webuntis.com/WebUntis/monitor?monitorType=tt&format=f\"" + looksLike},
      {"the data request itself",
       "https://x.webuntis.com/WebUntis/monitor/substitution/data?school=s&format=f",
       "\"https://x.webuntis.com/WebUntis/monitor/substitution/data?school=s&format=f\"" +
           looksLike},
      {"another scheme", "ftp://x.webuntis.com/WebUntis/monitor?format=f",
       "\"ftp://x.webuntis.com/WebUntis/monitor?format=f\"" + looksLike},
      {"no URL", "https://x.webuntis.com/Web Untis/monitor?format=f",
       "\"https://x.webuntis.com/Web Untis/monitor?format=f\"" + looksLike},
      {"empty", "", "\"\"" + looksLike},
  };
  for (const Case& c : cases) {
    const Result<MonitorLink> link = ParseMonitorLink(c.link);
    ASSERT_FALSE(link.has_value()) << c.name;
    EXPECT_EQ(link.error().Text(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace vertretungsbot::import
