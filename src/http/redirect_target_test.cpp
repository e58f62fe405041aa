#include "http/redirect_target.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "http/response_head.hpp"
#include "support/loopback_server.hpp"

namespace vertretungsbot::http {
namespace {

const std::string kHttpBase = "http://hs.example:8008/_matrix/client/r0/login?x=1";
const std::string kHttpsBase =
    "https://hs.example/base/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/t1";

struct Case {
  const char* name;
  const char* location;
  const char* fromHttp;   // resolved against kHttpBase
  const char* fromHttps;  // resolved against kHttpsBase
};

const Case kCases[] = {
    {"absolute", "https://other.example/x?y#z", "https://other.example/x?y#z",
     "https://other.example/x?y#z"},
    {"scheme lowered, host and port kept", "HTTPS://Other.Example:443/X",
     "https://Other.Example:443/X", "https://Other.Example:443/X"},
    {"scheme-relative", "//other.example/p", "http://other.example/p", "https://other.example/p"},
    {"scheme-relative with user information", "//u:pw@other.example:8448",
     "http://u:pw@other.example:8448/", "https://u:pw@other.example:8448/"},
    {"path-absolute", "/moved", "http://hs.example:8008/moved", "https://hs.example/moved"},
    {"relative path", "moved", "http://hs.example:8008/_matrix/client/r0/moved",
     "https://hs.example/base/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/moved"},
    {"dot segments", "../x", "http://hs.example:8008/_matrix/client/x",
     "https://hs.example/base/_matrix/client/r0/rooms/%21abc:localhost/send/x"},
    {"more dot segments than the path has", "../../../../../x", "http://hs.example:8008/x",
     "https://hs.example/base/_matrix/client/x"},
    {"dot segments inside", "/a/./b/../c", "http://hs.example:8008/a/c", "https://hs.example/a/c"},
    {"query only", "?z=2", "http://hs.example:8008/_matrix/client/r0/login?z=2",
     "https://hs.example/base/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/"
     "t1?z=2"},
    // The last segment goes, unlike RFC 3986 would have it; a fragment is never sent.
    {"fragment only", "#frag", "http://hs.example:8008/_matrix/client/r0/#frag",
     "https://hs.example/base/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/#frag"},
    {"blanks of a relative reference", "/a b?c d#e f", "http://hs.example:8008/a%20b?c+d#e+f",
     "https://hs.example/a%20b?c+d#e+f"},
    {"blank in an absolute one: unusable", "HTTP://other.example/a#b c",
     "HTTP://other.example/a#b c", "HTTP://other.example/a#b c"},
    {"UTF-8 escaped", "/\xC3\xA4", "http://hs.example:8008/%c3%a4", "https://hs.example/%c3%a4"},
    {"escapes kept, even broken ones", "/%7e%zz", "http://hs.example:8008/%7e%zz",
     "https://hs.example/%7e%zz"},
    {"another scheme the HTTP client knows", "ftp://other.example/f", "ftp://other.example/f",
     "ftp://other.example/f"},
    {"a scheme it does not know", "FOO://Other.example/f", "foo://Other.example/f",
     "foo://Other.example/f"},
    {"one slash after the scheme", "http:/x", "http://x/", "http://x/"},
    // Escapes decoded after the look for a numeric address: "127.0.0.1"
    // only when read again, as libcurl does too.
    {"host a number in escapes", "http://%31%32%37.1/x", "http://127.1/x", "http://127.1/x"},
    {"three slashes", "///x", "http://x/", "https://x/"},
    {"backslashes are path", "/\\evil.example", "http://hs.example:8008/\\evil.example",
     "https://hs.example/\\evil.example"},
    {"host and port without scheme: unusable", "other.example:8448/x", "other.example:8448/x",
     "other.example:8448/x"},
    {"no hierarchy: unusable", "mailto:a@b", "mailto:a@b", "mailto:a@b"},
    {"no host: unusable", "http://", "http://", "http://"},
    {"broken IPv6 literal: unusable", "http://[bad/x", "http://[bad/x", "http://[bad/x"},
    {"control character: unusable", "/tab\tx", "/tab\tx", "/tab\tx"},
    {"empty", "", "", ""},
};

TEST(RedirectTargetTest, ResolvesAgainstHttpAndHttpsRequests) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveLocation(kHttpBase, c.location), c.fromHttp);
    EXPECT_EQ(ResolveLocation(kHttpsBase, c.location), c.fromHttps);
  }
}

// libcurl itself would report these with the host's escape decoded into a
// raw control character; such a target stays as it came, unusable.
TEST(RedirectTargetTest, AControlCharacterEscapedInTheHostIsUnusable) {
  for (const char* location : {"https://%7ff4:8/4", "http://a%0ab/", "//%1b/x"}) {
    SCOPED_TRACE(location);
    EXPECT_EQ(ResolveLocation(kHttpBase, location), location);
    EXPECT_EQ(ResolveLocation(kHttpsBase, location), location);
  }
}

TEST(RedirectTargetTest, EndsAtNulAndStandsAloneWithoutARequestUrl) {
  using namespace std::string_view_literals;
  EXPECT_EQ(ResolveLocation(kHttpBase, "/a\0/b"sv), "http://hs.example:8008/a");
  EXPECT_EQ(ResolveLocation(kHttpBase, "\0/b"sv), "");
  EXPECT_EQ(ResolveLocation("", "HTTP://x/a/../b"), "http://x/b");
  EXPECT_EQ(ResolveLocation("", "/relative"), "/relative");
}

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// What libcurl itself reports as the redirect's URL for `url`, or "" for none.
std::string ReportedByLibcurl(CURL* easy, const std::string& url, const std::string& proxy) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
  EXPECT_EQ(curl_easy_perform(easy), CURLE_OK) << url;
  char* redirectUrl = nullptr;
  curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &redirectUrl);
  return redirectUrl != nullptr ? redirectUrl : "";
}

TEST(RedirectTargetTest, SameAsLibcurlReportsForTheSameAnswer) {
  std::vector<std::string> values;
  for (const Case& c : kCases) {
    values.emplace_back(c.location);
  }
  // White space and line breaks as the value of the header line arrives.
  for (const char* raw : {" \t/spaced\t ", "\v/vertical-tab", "/cut\rhere", "\r/after-cr", "\f"}) {
    values.emplace_back(raw);
  }
  support::LoopbackServer server;
  const std::string port = std::to_string(server.Port());
  struct Request {
    std::string url;
    bool viaProxy;  // the server then answers as a proxy for any host
  };
  const Request requests[] = {
      {server.Url() + "/_matrix/client/r0/rooms/../send/t1?x=1", false},
      {"127.0.0.1:" + port + "/a/b", false},
      {"http://HS.Example:8008/a/./b/%2E%2E/c?q=1#f", true},
  };
  const std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  ASSERT_NE(easy, nullptr);
  for (const Request& request : requests) {
    for (const std::string& value : values) {
      SCOPED_TRACE(request.url + " with Location: " + value);
      const std::string line = "Location: " + value;
      support::Answer answer;
      answer.head = "HTTP/1.1 307 Temporary Redirect\r\n" + line;
      server.AddAnswers({answer});
      const std::string reported =
          ReportedByLibcurl(easy.get(), request.url, request.viaProxy ? server.Url() : "");
      EXPECT_EQ(ResolveLocation(request.url, LocationValue(line)), reported);
    }
  }
}

}  // namespace
}  // namespace vertretungsbot::http
