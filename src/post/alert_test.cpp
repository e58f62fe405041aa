/*
 * Tests the wording of the notice and its JSON content without a client or a network. AlertText
 * prints local time, so the fixture pins the time zone to keep the expected stamps the same on
 * every machine.
 */
#include "post/alert.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace vertretungsbot::post {
namespace {

// 2026-12-21 06:45:02 UTC.
constexpr std::time_t kWhen = 1797835502;

class AlertTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    if (zone != nullptr) {
      // Copies the value, because the pointer from getenv may not survive the setenv below. An
      // unset TZ leaves zone_ empty, so that TearDown can unset it again instead of setting it to
      // an empty text.
      zone_ = zone;
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (zone_) {
      ::setenv("TZ", zone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> zone_;
};

TEST_F(AlertTextTest, NamesTheProgramTheTimeAndTheLines) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    config::Account account;
    std::string want;
  };
  const config::Account account{"https://u:pw@example.org", "bot", "geheim", "", "!a:x"};
  // The third case has the password twice in a row, which must give six stars; the last has empty
  // secrets, which must leave the text as it is.
  const Case cases[] = {
      {"one line",
       {"failed to PUT /_matrix/client/r0/rooms/!r:x/send/m.room.message/t: M_FORBIDDEN (HTTP "
        "403): Unknown room"},
       account,
       "vertretungsbot failed at 2026/12/21 06:45:02: failed to PUT "
       "/_matrix/client/r0/rooms/!r:x/send/m.room.message/t: M_FORBIDDEN (HTTP 403): Unknown "
       "room"},
      {"each further line on its own",
       {"today.json: 25 h old", "next-day.json: not JSON"},
       account,
       "vertretungsbot failed at 2026/12/21 06:45:02: today.json: 25 h old\nnext-day.json: not "
       "JSON"},
      {"the password and token hidden wherever they stand",
       {"the answer was geheim, then geheimgeheim and syt_tok"},
       {"", "bot", "geheim", "syt_tok", "!a:x"},
       "vertretungsbot failed at 2026/12/21 06:45:02: the answer was ***, then ****** and ***"},
      {"no secrets to hide",
       {"a line"},
       {"", "", "", "", "!a:x"},
       "vertretungsbot failed at 2026/12/21 06:45:02: a line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlertText("vertretungsbot", kWhen, c.lines, c.account), c.want);
  }
}

TEST(AlertContentTest, IsAPlainNotice) {
  EXPECT_EQ(AlertContent("a <b> & \"c\"\nd"),
            R"({"msgtype":"m.notice","body":"a \u003cb\u003e \u0026 \"c\"\nd"})");
}

}  // namespace
}  // namespace vertretungsbot::post
