/*
 * Checks how OwnHistory pages through a room's messages by running it against a loopback server
 * and reading back the requests it recorded. Page builds the canned answers, and Query takes a
 * parameter out of a recorded target. The answers stand in the order of the requests they serve:
 * whoami first, because the client holds a configured access token, then the pages.
 */
#include "post/room_history.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/captured_output.hpp"
#include "support/loopback_server.hpp"
#include "support/loopback_timeouts.hpp"
#include "support/matrix_answers.hpp"

namespace vertretungsbot::post {
namespace {

using support::Answer;
using support::JsonAnswer;
using support::LoopbackServer;
using support::RecordedRequest;

const std::string kRoom = "!abc:localhost";

// A page of `events` of the account's notes sent just now, with `end` as its
// next token unless it is empty.
Answer Page(int events, const std::string& end) {
  // origin_server_ts counts milliseconds, time() seconds. With the current time no page reaches
  // back before today, so ReadToday can stop only at a missing or repeated token or at its page
  // bound.
  const std::string ts = std::to_string(static_cast<long long>(std::time(nullptr)) * 1000);
  std::string chunk;
  for (int i = 0; i < events; ++i) {
    chunk += std::string(i == 0 ? "" : ",") + R"({"type":"m.room.message","event_id":"$n)" +
             std::to_string(i) + R"(","sender":"@schoolbot:localhost","origin_server_ts":)" + ts +
             R"(,"content":{"msgtype":"m.text","body":"Notiz"}})";
  }
  // An empty `end` leaves the key out altogether: Page(0, "") gives {"chunk":[],"start":"s"},
  // while Page(0, "t1") adds "end":"t1".
  return JsonAnswer("HTTP/1.1 200 OK", R"({"chunk":[)" + chunk + R"(],"start":"s")" +
                                           (end.empty() ? "" : R"(,"end":")" + end + "\"") + "}");
}

// The value of the query parameter `name` of the request, "-" without it.
std::string Query(const RecordedRequest& request, const std::string& name) {
  const std::string target = request.Target();
  for (const char separator : {'?', '&'}) {
    const std::string key = separator + name + "=";
    if (const std::size_t at = target.find(key); at != std::string::npos) {
      const std::size_t from = at + key.size();
      // For the last parameter the inner find gives npos, and npos - from still exceeds what is
      // left, so substr runs to the end.
      return target.substr(from, target.find('&', from) - from);
    }
  }
  return "-";
}

TEST(OwnHistoryTest, FollowsTheNextTokenUntilThereIsNone) {
  struct Case {
    const char* name;
    std::vector<Answer> pages;
    // Of each page's request: "from limit".
    std::vector<std::string> want;
  };
  std::vector<Answer> endless;
  std::vector<std::string> endlessWant;
  // Eleven pages with a token each, one more than may be read, so that a reader running past the
  // bound would show up as an extra request. Wanted are "- 10", "t1 100" and so on to "t9 100".
  for (int page = 1; page <= OwnHistory::kTodayPages + 1; ++page) {
    endless.push_back(Page(0, "t" + std::to_string(page)));
    if (page <= OwnHistory::kTodayPages) {
      endlessWant.push_back((page == 1 ? "-" : "t" + std::to_string(page - 1)) +
                            (page == 1 ? " 10" : " 100"));
    }
  }
  // In the repeated-token case the second request sends t1 and gets t1 back; following it would
  // ask for the same page again, so the third answer must stay unused.
  const Case cases[] = {
      {"a page without a token is the last", {Page(1, "")}, {"- 10"}},
      {"a short page with a token is not the last",
       {Page(1, "t1"), Page(3, "")},
       {"- 10", "t1 100"}},
      {"nor is an empty page with a token",
       {Page(0, "t1"), Page(2, "t2"), Page(0, "")},
       {"- 10", "t1 100", "t2 100"}},
      {"a token that repeats the one sent ends the history",
       {Page(1, "t1"), Page(0, "t1"), Page(1, "t2")},
       {"- 10", "t1 100"}},
      {"at most ten pages for today", endless, endlessWant},
  };
  for (const Case& c : cases) {
    std::vector<Answer> answers{support::WhoamiAnswer()};
    answers.insert(answers.end(), c.pages.begin(), c.pages.end());
    LoopbackServer server(answers);
    const support::ScopedEnv noProxy("NO_PROXY", "127.0.0.1");
    auto client = matrix::CreateClient(server.Url(), support::kLoopbackTimeouts);
    ASSERT_TRUE(client) << c.name;
    (*client)->UseAccessToken("syt_token");

    Result<OwnHistory> history =
        OwnHistory::Open(**client, kRoom, plan::LocalDateOf(std::time(nullptr)));
    ASSERT_TRUE(history) << c.name << ": " << history.error().Text();
    const Result<void> read = history->ReadToday();
    ASSERT_TRUE(read) << c.name << ": " << read.error().Text();

    std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_FALSE(requests.empty()) << c.name;
    requests.erase(requests.begin());  // whoami
    std::vector<std::string> got;
    for (const RecordedRequest& request : requests) {
      EXPECT_EQ(Query(request, "dir"), "b") << c.name;
      got.push_back(Query(request, "from") + " " + Query(request, "limit"));
    }
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(OwnHistoryTest, ReadingBackForExpiredPlansGoesOnPastShortPages) {
  std::vector<Answer> answers{support::WhoamiAnswer()};
  // Odd pages hold one event and even ones none; all carry a token, so only the page bound can end
  // the reading.
  for (int page = 1; page <= OwnHistory::kExpiryPages + 1; ++page) {
    answers.push_back(Page(page % 2, "t" + std::to_string(page)));
  }
  LoopbackServer server(answers);
  const support::ScopedEnv noProxy("NO_PROXY", "127.0.0.1");
  auto client = matrix::CreateClient(server.Url(), support::kLoopbackTimeouts);
  ASSERT_TRUE(client);
  (*client)->UseAccessToken("syt_token");
  Result<OwnHistory> history =
      OwnHistory::Open(**client, kRoom, plan::LocalDateOf(std::time(nullptr)));
  ASSERT_TRUE(history);
  ASSERT_TRUE(history->ReadToday());
  ASSERT_TRUE(history->ReadBackUntil([](const OwnHistory&) { return false; }));
  // Ten pages for today, then on to the bound of all pages; one event on every
  // other page.
  EXPECT_EQ(server.Requests().size(), 1U + OwnHistory::kExpiryPages);
  // Pages 1, 3, 5 and so on to 19 bring one event each, 10 in all, and they count separately
  // although they share the ID $n0.
  EXPECT_EQ(history->Events().size(), static_cast<std::size_t>(OwnHistory::kExpiryPages / 2));
}

}  // namespace
}  // namespace vertretungsbot::post
