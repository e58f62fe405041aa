#include "http/http_environment.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vertretungsbot::http {
namespace {

HttpEnvironment Read(const std::map<std::string, std::string>& variables) {
  return ReadHttpEnvironment([&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

TEST(HttpEnvironmentTest, UpperCaseWinsAndLowerCaseStandsIn) {
  const HttpEnvironment both = Read({{"HTTP_PROXY", "http://upper:1"},
                                     {"http_proxy", "http://lower:1"},
                                     {"https_proxy", "http://lower:2"},
                                     {"NO_PROXY", ""},
                                     {"no_proxy", "internal.example"}});
  EXPECT_EQ(both.httpProxy, "http://upper:1");
  EXPECT_EQ(both.httpsProxy, "http://lower:2");
  EXPECT_EQ(both.noProxy, "internal.example");  // an empty value counts as unset
  EXPECT_EQ(ProxyFor(both, "http"), "http://upper:1");
  EXPECT_EQ(ProxyFor(both, "https"), "http://lower:2");
  EXPECT_EQ(ProxyFor(both, "ftp"), "");

  const HttpEnvironment none = Read({});
  EXPECT_EQ(ProxyFor(none, "http"), "");
  EXPECT_EQ(ProxyFor(none, "https"), "");
}

TEST(HttpEnvironmentTest, CgiIgnoresHttpProxyInBothCases) {
  for (const char* name : {"HTTP_PROXY", "http_proxy"}) {
    SCOPED_TRACE(name);
    const HttpEnvironment cgi = Read(
        {{"REQUEST_METHOD", "GET"}, {name, "http://attacker:1"}, {"HTTPS_PROXY", "http://p:3"}});
    EXPECT_EQ(cgi.httpProxy, "");
    EXPECT_EQ(cgi.httpsProxy, "http://p:3");
  }
}

TEST(HttpEnvironmentTest, ReadsTheCertificateLocations) {
  const HttpEnvironment environment =
      Read({{"SSL_CERT_FILE", "/tmp/ca.pem"}, {"SSL_CERT_DIR", "/tmp/certs"}});
  EXPECT_EQ(environment.caFile, "/tmp/ca.pem");
  EXPECT_EQ(environment.caDirectory, "/tmp/certs");
  EXPECT_EQ(Read({}).caFile, "");
}

}  // namespace
}  // namespace vertretungsbot::http
