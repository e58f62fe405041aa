#include "http/curl_url_parts.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::http {
namespace {

TEST(CurlUrlPartsTest, OriginIsSchemeHostAndEffectivePort) {
  const std::optional<Origin> origin = OriginOf("HTTPS://HS.Example/_matrix?x=1");
  ASSERT_TRUE(origin);
  EXPECT_EQ(*origin, (Origin{"https", "hs.example", "443"}));
  EXPECT_EQ(OriginOf("https://hs.example:443/a"), origin);
  EXPECT_NE(OriginOf("http://hs.example/"), origin);
  EXPECT_NE(OriginOf("https://hs.example:8448/"), origin);
  EXPECT_NE(OriginOf("https://evil.example/"), origin);
  EXPECT_EQ(OriginOf("http://127.0.0.1:8008/x"), (Origin{"http", "127.0.0.1", "8008"}));
  EXPECT_FALSE(OriginOf("not a url"));
}

}  // namespace
}  // namespace vertretungsbot::http
