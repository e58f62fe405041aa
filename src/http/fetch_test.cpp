#include "http/fetch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "http/curl_session.hpp"
#include "support/loopback_server.hpp"
#include "support/loopback_timeouts.hpp"
#include "version.hpp"

namespace vertretungsbot::http {
namespace {

using support::Answer;
using support::LoopbackServer;

Answer Page(std::string statusLine, std::string body, const std::string& headers = "") {
  Answer answer;
  answer.head = "HTTP/1.1 " + std::move(statusLine) + "\r\nContent-Type: text/html" +
                (headers.empty() ? "" : "\r\n" + headers);
  answer.body = std::move(body);
  return answer;
}

std::unique_ptr<DocumentFetcher> Fetcher() {
  Result<std::unique_ptr<DocumentFetcher>> fetcher =
      DocumentFetcher::Create(support::kLoopbackTimeouts, HttpEnvironment{});
  EXPECT_TRUE(fetcher) << fetcher.error().Text();
  return fetcher ? std::move(*fetcher) : nullptr;
}

TEST(FetchTest, UserInfoIsSplitOff) {
  struct Case {
    const char* url;
    const char* want;
    const char* userInfo;
  };
  const Case cases[] = {
      {"https://schule.example/p/subst_001.htm", "https://schule.example/p/subst_001.htm", ""},
      {"https://web:g%3Aheim@schule.example:8443/p?x=1#top", "https://schule.example:8443/p?x=1",
       "web:g%3Aheim"},
      {"http://a@b@schule.example/", "http://schule.example/", "a@b"},
      {"http://schule.example/a@b", "http://schule.example/a@b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string userInfo = "stale";
    EXPECT_EQ(WithoutUserInfo(c.url, userInfo), c.want);
    EXPECT_EQ(userInfo, c.userInfo);
  }
}

TEST(FetchTest, GetsTheBodyWithCredentialsOnlyForTheirOrigin) {
  LoopbackServer other({Page("200 OK", "moved page")});
  LoopbackServer server({Page("200 OK", "page one"), Page("302 Found", "", "Location: /two.htm"),
                         Page("200 OK", "page two"),
                         Page("301 Moved Permanently", "", "Location: " + other.Url() + "/x.htm")});
  auto fetcher = Fetcher();
  ASSERT_TRUE(fetcher);
  const std::string base = "http://web:geheim@127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(fetcher->Get(base + "/one.htm"), "page one");
  EXPECT_EQ(fetcher->Get(base + "/old.htm"), "page two");
  EXPECT_EQ(fetcher->Get(base + "/gone.htm"), "moved page");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].requestLine, "GET /one.htm HTTP/1.1");
  // "web:geheim" in Base64
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic d2ViOmdlaGVpbQ==");
  EXPECT_EQ(requests[2].requestLine, "GET /two.htm HTTP/1.1");
  EXPECT_EQ(requests[2].Header("Authorization"), "Basic d2ViOmdlaGVpbQ==");
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_FALSE(other.Requests()[0].HasHeader("Authorization"));
}

TEST(FetchTest, SaysWhyThereIsNoDocument) {
  Answer shortBody = Page("200 OK", "<html>");
  shortBody.contentLength = 100;
  shortBody.close = true;
  // An answer without end is cut off, not held whole.
  const Answer huge = Page("200 OK", std::string(kMaxAnswerBytes + 1, 'x'));
  LoopbackServer server({Page("404 Not Found", "no such page"),
                         Page("302 Found", "", "Location: http://"), shortBody, huge});
  auto fetcher = Fetcher();
  ASSERT_TRUE(fetcher);
  const std::string base = server.Url();
  const auto error = [&fetcher](const std::string& url) {
    const Result<std::string> body = fetcher->Get(url);
    return body ? "got " + *body : body.error().Text();
  };
  EXPECT_EQ(error(base + "/a.htm"), "the server answered 404 Not Found");
  EXPECT_EQ(error(base + "/b.htm"), "no answer: URL using bad/illegal format or missing URL");
  EXPECT_EQ(error(base + "/c.htm"),
            "failed to read the answer: transfer closed with 94 bytes remaining to read");
  EXPECT_EQ(error(base + "/d.htm"), "failed to read the answer: the answer is larger than 64 MiB");
}

TEST(FetchTest, PostsJsonAndLeavesTheAnswerToTheCaller) {
  LoopbackServer server({Page("200 OK", "{\"payload\":{}}"),
                         Page("307 Temporary Redirect", "", "Location: /moved/data"),
                         Page("200 OK", "moved"),
                         Page("302 Found", "", "Location: /WebUntis/?school=x#/basic/login"),
                         Page("404 Not Found", "no such list")});
  auto fetcher = Fetcher();
  ASSERT_TRUE(fetcher);
  const std::string base = server.Url();
  const std::string body = "{\"formatName\":\"Web\"}";
  EXPECT_EQ(fetcher->Post(base + "/format?school=x", body),
            (PostAnswer{200, "OK", "{\"payload\":{}}", ""}));
  // No redirect is followed: the caller counts every request it sends.
  EXPECT_EQ(fetcher->Post(base + "/data", body),
            (PostAnswer{307, "Temporary Redirect", "", base + "/moved/data"}));
  EXPECT_EQ(fetcher->Post(base + "/moved/data", body), (PostAnswer{200, "OK", "moved", ""}));
  EXPECT_EQ(fetcher->Post(base + "/data", body),
            (PostAnswer{302, "Found", "", base + "/WebUntis/?school=x#/basic/login"}));
  EXPECT_EQ(fetcher->Post(base + "/data", body),
            (PostAnswer{404, "Not Found", "no such list", ""}));
  const auto error = [&fetcher, &body](const std::string& url) {
    const Result<PostAnswer> answer = fetcher->Post(url, body);
    return answer ? "got " + answer->body : answer.error().Text();
  };
  EXPECT_EQ(error("http://a:b@127.0.0.1:" + std::to_string(server.Port()) + "/data"),
            "a user name or password in the URL");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].requestLine, "POST /format?school=x HTTP/1.1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].Header("User-Agent"), std::string("vertretungsbot/") + kVersion);
  EXPECT_EQ(requests[0].body, body);
  EXPECT_EQ(requests[2].requestLine, "POST /moved/data HTTP/1.1");
  EXPECT_EQ(requests[2].body, body);
}

}  // namespace
}  // namespace vertretungsbot::http
