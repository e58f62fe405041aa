#include "matrix/requests.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::matrix {
namespace {

TEST(RequestsTest, LoginBodyLeavesOutEmptyUserAndPassword) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    std::string want;
  };
  const Case cases[] = {
      {"both", "schoolbot", "Korrekt-Pferd-42",
       R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"schoolbot"},"password":"Korrekt-Pferd-42"})"},
      {"empty user", "", "pw",
       R"({"type":"m.login.password","identifier":{"type":"m.id.user"},"password":"pw"})"},
      {"empty password", "u", "",
       R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"u"}})"},
      {"escapes", "a<b>&\"/", "\\\n\xE2\x80\xA8",
       R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"a\u003cb\u003e\u0026\"/"},"password":"\\\n\u2028"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoginRequestBody(c.user, c.password), c.want);
  }
}

TEST(RequestsTest, SendSegmentsFollowTheApiPrefix) {
  EXPECT_EQ(SendPathSegments("!abc:localhost", "m.room.message", "t_1"),
            (std::vector<std::string>{"rooms", "!abc:localhost", "send", "m.room.message", "t_1"}));
}

TEST(RequestsTest, HistoryRequestsAsTheHomeserverReadsThem) {
  EXPECT_EQ(MessagesPathSegments("!abc:localhost"),
            (std::vector<std::string>{"rooms", "!abc:localhost", "messages"}));
  EXPECT_EQ(OwnMessagesFilter("@schoolbot:localhost"),
            R"({"senders":["@schoolbot:localhost"],"types":["m.room.message"]})");
  EXPECT_EQ(OwnMessagesFilter("@a\"<b>:x"),
            R"({"senders":["@a\"\u003cb\u003e:x"],"types":["m.room.message"]})");
  EXPECT_EQ(RedactPathSegments("!abc:localhost", "$e/1", "t_2"),
            (std::vector<std::string>{"rooms", "!abc:localhost", "redact", "$e/1", "t_2"}));
  EXPECT_EQ(RedactRequestBody("\u00e4lter als 7 Tage"), "{\"reason\":\"\u00e4lter als 7 Tage\"}");
}

}  // namespace
}  // namespace vertretungsbot::matrix
