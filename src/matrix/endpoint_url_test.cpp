#include "matrix/endpoint_url.hpp"

#include <gtest/gtest.h>

#include "http/base_url.hpp"

namespace vertretungsbot::matrix {
namespace {

const std::vector<std::string> kLogin = {"login"};

std::string LoginUrl(std::string_view configured) {
  Result<http::BaseUrl> base = http::ParseBaseUrl(configured);
  if (!base) {
    return "error: " + base.error().Text();
  }
  return EndpointUrl(*base, kLogin);
}

TEST(EndpointUrlTest, BuildsTheLoginUrlFromTheConfiguredText) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"host", "https://hs.example", "https://hs.example/_matrix/client/r0/login"},
      {"host and slash", "https://hs.example/", "https://hs.example/_matrix/client/r0/login"},
      {"base path", "https://hs.example/base/", "https://hs.example/base/_matrix/client/r0/login"},
      {"only one slash removed", "https://hs.example//",
       "https://hs.example//_matrix/client/r0/login"},
      {"escapes of the path kept", "https://hs.example/a%20b%2Fc",
       "https://hs.example/a%20b%2Fc/_matrix/client/r0/login"},
      {"bare host", "hs.example", "https://hs.example/_matrix/client/r0/login"},
      {"bare host and path", "hs.example/base", "https://hs.example/base/_matrix/client/r0/login"},
      {"network-path reference", "//hs.example", "https://hs.example/_matrix/client/r0/login"},
      {"http kept", "http://hs.example:8008", "http://hs.example:8008/_matrix/client/r0/login"},
      {"scheme lower-cased", "HTTPS://HS.example", "https://HS.example/_matrix/client/r0/login"},
      {"host and port read as scheme", "localhost:8448",
       "localhost://8448/_matrix/client/r0/login"},
      {"empty text", "", "https:///_matrix/client/r0/login"},
      {"IPv6 literal", "https://[::1]:8448", "https://[::1]:8448/_matrix/client/r0/login"},
      {"user information", "https://bot:pa%40ss@hs.example",
       "https://bot:pa%40ss@hs.example/_matrix/client/r0/login"},
      {"query sorted", "https://hs.example/?b=2&a=1",
       "https://hs.example/_matrix/client/r0/login?a=1&b=2"},
      {"query re-encoded", "https://hs.example/?q=a+b%20c%2f&k&%C3%BC=%3D",
       "https://hs.example/_matrix/client/r0/login?k=&q=a+b+c%2F&%C3%BC=%3D"},
      {"same key keeps its order", "https://hs.example/?x=2&a=0&x=1",
       "https://hs.example/_matrix/client/r0/login?a=0&x=2&x=1"},
      {"empty query", "https://hs.example/?", "https://hs.example/_matrix/client/r0/login"},
      {"fragment dropped", "https://hs.example/base#top",
       "https://hs.example/base/_matrix/client/r0/login"},
      {"IPv4 and port without scheme", "127.0.0.1:8448",
       "error: parse \"127.0.0.1:8448\": invalid character ':' at offset 9"},
      {"blank in host", "https://hs example",
       "error: parse \"https://hs example\": invalid byte 0x20 at offset 10"},
      {"broken escape at the end", "https://hs.example/%4",
       "error: parse \"https://hs.example/%4\": unexpected end of text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoginUrl(c.input), c.want);
  }
}

TEST(EndpointUrlTest, UnparsableUrlShowsNoPassword) {
  struct Case {
    const char* name;
    const char* input;
    const char* want;
  };
  const Case cases[] = {
      {"fault after the password: offset in the shown text", "https://bot:geheim@hs example",
       "parse \"https://bot:***@hs example\": invalid byte 0x20 at offset 18"},
      {"fault before the password", "https://b^t:geheim@hs.example",
       "parse \"https://b^t:***@hs.example\": invalid character '^' at offset 9"},
      {"blank in the password", "https://bot:ge heim@hs.example",
       "parse \"https://bot:***@hs.example\": invalid character in the password"},
      {"second @ in the password", "https://bot:ge@heim@hs.example",
       "parse \"https://bot:***@hs.example\": invalid character in the password"},
      {"# in the password cuts the authority short", "https://bot:ge#heim@hs.example",
       "parse \"https://bot:***@hs.example\": invalid character in the password"},
      {"/ in the password", "https://bot:ge/heim@hs.example/base ",
       "parse \"https://bot:***@hs.example/base \": invalid character in the password"},
      {"scheme-relative", "//bot:geheim@hs.example/%4",
       "parse \"//bot:***@hs.example/%4\": unexpected end of text"},
      {"name alone is no secret", "https://bot@hs example",
       "parse \"https://bot@hs example\": invalid byte 0x20 at offset 14"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<http::BaseUrl> base = http::ParseBaseUrl(c.input);
    ASSERT_FALSE(base);
    EXPECT_EQ(base.error().Text(), c.want);
  }
}

TEST(EndpointUrlTest, EscapesEachSegmentAndShowsThePathDecoded) {
  Result<http::BaseUrl> base = http::ParseBaseUrl("https://hs.example/my%20base/");
  ASSERT_TRUE(base);
  const std::vector<std::string> send = {"rooms", "!abc:hs.example", "send", "m.room.message",
                                         "txn"};
  EXPECT_EQ(EndpointUrl(*base, send),
            "https://hs.example/my%20base/_matrix/client/r0/rooms/%21abc:hs.example/send/"
            "m.room.message/txn");
  EXPECT_EQ(EndpointPath(*base, send),
            "/my base/_matrix/client/r0/rooms/!abc:hs.example/send/m.room.message/txn");

  const std::vector<std::string> emptyRoom = {"rooms", "", "send"};
  EXPECT_EQ(EndpointPath(*base, emptyRoom), "/my base/_matrix/client/r0/rooms//send");
}

TEST(EndpointUrlTest, TheRequestsOwnQueryJoinsTheConfiguredOneSortedAndEscaped) {
  const std::vector<std::string> messages = {"rooms", "!abc:hs.example", "messages"};
  const http::QueryParameter query[] = {{"limit", "100"},
                                        {"dir", "b"},
                                        {"filter", R"({"senders":["@bot:hs.example"]})"},
                                        {"from", "t53-64_0 &x"}};
  Result<http::BaseUrl> plain = http::ParseBaseUrl("https://hs.example");
  ASSERT_TRUE(plain);
  EXPECT_EQ(EndpointUrl(*plain, messages, UserInfoForm::kAsConfigured, query),
            "https://hs.example/_matrix/client/r0/rooms/%21abc:hs.example/messages?dir=b&"
            "filter=%7B%22senders%22%3A%5B%22%40bot%3Ahs.example%22%5D%7D&from=t53-64_0+%26x&"
            "limit=100");
  // The failure texts name the path alone.
  EXPECT_EQ(EndpointPath(*plain, messages), "/_matrix/client/r0/rooms/!abc:hs.example/messages");

  Result<http::BaseUrl> withQuery = http::ParseBaseUrl("https://hs.example/?tenant=a&access=z");
  ASSERT_TRUE(withQuery);
  EXPECT_EQ(EndpointUrl(*withQuery, messages, UserInfoForm::kAsConfigured, query),
            "https://hs.example/_matrix/client/r0/rooms/%21abc:hs.example/messages?access=z&"
            "dir=b&filter=%7B%22senders%22%3A%5B%22%40bot%3Ahs.example%22%5D%7D&"
            "from=t53-64_0+%26x&limit=100&tenant=a");
}

TEST(EndpointUrlTest, EscapePathSegmentKeepsOnlyTheSegmentCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"kept", "AZaz09-._~$&+:=@", "AZaz09-._~$&+:=@"},
      {"escaped ASCII", " /?#!;,%*'()[]\"<>\\^`{|}",
       "%20%2F%3F%23%21%3B%2C%25%2A%27%28%29%5B%5D%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"room alias", "#name:hs.example", "%23name:hs.example"},
      {"UTF-8 bytes", "\xC3\xBC", "%C3%BC"},
      {"control bytes", std::string("\0\n", 2), "%00%0A"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapePathSegment(c.input), c.want);
  }
}

TEST(EndpointUrlTest, UserInformationFormsForTheClientAndTheLog) {
  Result<http::BaseUrl> base = http::ParseBaseUrl("https://bot:s%3Acret@hs.example");
  ASSERT_TRUE(base);
  EXPECT_EQ(EndpointUrl(*base, kLogin, UserInfoForm::kPasswordHidden),
            "https://bot:***@hs.example/_matrix/client/r0/login");
  EXPECT_EQ(EndpointUrl(*base, kLogin, UserInfoForm::kOmitted),
            "https://hs.example/_matrix/client/r0/login");

  Result<http::BaseUrl> nameOnly = http::ParseBaseUrl("https://bot@hs.example");
  ASSERT_TRUE(nameOnly);
  EXPECT_EQ(EndpointUrl(*nameOnly, kLogin, UserInfoForm::kPasswordHidden),
            "https://bot@hs.example/_matrix/client/r0/login");
}

TEST(EndpointUrlTest, ShownBaseUrlIsTheAddressInUseWithoutItsPassword) {
  struct Case {
    const char* configured;
    const char* want;
  };
  const Case cases[] = {
      {"https://matrix.example-schule.de", "https://matrix.example-schule.de"},
      {"matrix.example-schule.de/base/", "https://matrix.example-schule.de/base/"},
      {"//bot:geheim@hs.example:8448", "https://bot:***@hs.example:8448"},
      {"http://bot@hs.example/?b=2#top", "http://bot@hs.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    Result<http::BaseUrl> base = http::ParseBaseUrl(c.configured);
    ASSERT_TRUE(base) << base.error().Text();
    EXPECT_EQ(ShownBaseUrl(*base), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::matrix
