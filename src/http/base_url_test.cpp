/*
 * Runs URLs through ParseBaseUrl and checks whether the result counts as plain http to another
 * machine, so scheme default, lowering, port removal and loopback test are covered together.
 */
#include "http/base_url.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vertretungsbot::http {
namespace {

TEST(BaseUrlTest, PlainHttpBeyondThisMachineCrossesTheNetworkUnencrypted) {
  struct Case {
    const char* url;
    bool want;
  };
  const Case cases[] = {
      {"http://matrix.example-schule.de", true},
      {"HTTP://Matrix.Example-Schule.de:8008/base", true},
      {"http://10.0.0.5:8008", true},
      {"http://[fe80::1]:8008", true},
      {"http://homeserver.localhost:8008", true},  // a name that only may be loopback
      {"http://127.0.0.1.example-schule.de", true},
      {"https://matrix.example-schule.de", false},
      {"matrix.example-schule.de/base", false},  // no scheme: https
      {"http://127.0.0.1:8008", false},
      {"http://127.8.9.10", false},
      {"http://localhost:8008", false},
      {"http://LocalHost", false},
      {"http://[::1]:8008", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Result<BaseUrl> url = ParseBaseUrl(c.url);
    ASSERT_TRUE(url) << url.error().Text();
    EXPECT_EQ(CrossesTheNetworkUnencrypted(*url), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::http
