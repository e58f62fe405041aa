/*
 * Runs whole deliveries through SendMessage against a loopback server and judges them by the exit
 * status, the lines written to stderr and the requests the server recorded. SendWith makes the run
 * and collects the first two; KindsOf reduces the requests to step names, so that a test can
 * compare the order of steps as a list. The transaction ID differs from run to run, so expected
 * lines carry TXN, filled in afterwards from the recorded send. The last test needs no server.
 */
#include "post/send_message.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "common/base64.hpp"
#include "message/message_content.hpp"
#include "plan/message_text.hpp"
#include "support/captured_output.hpp"
#include "support/loopback_server.hpp"
#include "support/loopback_timeouts.hpp"
#include "support/matrix_answers.hpp"

namespace vertretungsbot::post {
namespace {

using support::Answer;
using support::CapturedOutput;
using support::JsonAnswer;
using support::LoopbackServer;
using support::RecordedRequest;
using support::ScopedEnv;

constexpr const http::Timeouts& kTestTimeouts = support::kLoopbackTimeouts;

const std::string kUser = "schoolbot";
const std::string kPassword = "Korrekt-Pferd-42";
const std::string kRoom = "!abc:localhost";
const std::string kLoginPath = "/_matrix/client/r0/login";
const std::string kLogoutPath = "/_matrix/client/r0/logout";
// The request target carries the room's "!" as %21, while the failure texts name the room as
// configured, so this prefix is spelled out and not built from kRoom.
const std::string kSendPrefix = "/_matrix/client/r0/rooms/%21abc:localhost/send/m.room.message/";

const Answer kLoginOk = support::LoginAnswer("syt_token");
const Answer kSent = support::SentAnswer();
const Answer kLoggedOut = support::LoggedOutAnswer();

struct Outcome {
  // Neither 0 nor 1, the statuses SendMessage returns, so an outcome that was never filled in
  // matches no expectation.
  int status = -1;
  std::vector<std::string> lines;  // the messages, without their stamps
};

Outcome SendWith(const std::string& homeserverUrl, const std::string& today,
                 const std::string& nextDay, const std::string& accessToken = "") {
  // SendMessage reads the proxy settings of the process; the loopback server
  // is always reached directly.
  const ScopedEnv noProxy("NO_PROXY", "127.0.0.1");
  const config::Bot bot{homeserverUrl, kUser, kPassword, kRoom, accessToken};
  Outcome run;
  // Capturing starts just before the run and ends before the lines are read, so they hold the
  // output of this run alone.
  CapturedOutput capture(STDERR_FILENO);
  run.status =
      SendMessage(config::AccountOf(bot), config::RoomOf(bot), {today, nextDay}, kTestTimeouts);
  run.lines = support::LogMessages(capture.Finish());
  return run;
}

// "login", "send" or "logout", by the request's target.
std::string KindOf(const RecordedRequest& request) {
  const std::string target = request.Target();
  if (target == kLoginPath) {
    return "login";
  }
  if (target == kLogoutPath) {
    return "logout";
  }
  if (target.starts_with(kSendPrefix)) {
    return "send";
  }
  // Another request shows its whole request line, which equals no step name, so an unexpected one
  // fails the comparison and names itself in the output.
  return request.requestLine;
}

std::vector<std::string> KindsOf(const std::vector<RecordedRequest>& requests) {
  std::vector<std::string> kinds;
  for (const RecordedRequest& request : requests) {
    kinds.push_back(KindOf(request));
  }
  return kinds;
}

// The transaction ID of the send among `requests`, for the texts that name it.
std::string TransactionId(const std::vector<RecordedRequest>& requests) {
  for (const RecordedRequest& request : requests) {
    if (KindOf(request) == "send") {
      // The ID is whatever follows the prefix. Without a send the result is empty, which changes
      // nothing where no expected line contains TXN.
      return request.Target().substr(kSendPrefix.size());
    }
  }
  return "";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // The search starts from the front after each replacement, so `to` must not contain `from`, and
  // `from` must not be empty, or the loop would not end. An ID such as vertretungsbot_123_1 has no
  // TXN in it.
  for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
    text.replace(at, from.size(), to);
  }
  return text;
}

plan::Representation Entry(const std::string& hour, const std::string& teacher) {
  // A hex escape takes in all hex digits that follow it, so these UTF-8 bytes can stand directly
  // before text only when its next letter is not one, as with the l here.
  return {hour, "7b", "Schmidt", teacher, "Mathe", "R12", "f\xc3\xa4llt aus"};
}

std::string Argument(const plan::Representation& entry) {
  // A JSON array of one entry, in base64 as the run takes its days. The fields go in unescaped, so
  // an entry must hold no quotes or backslashes.
  return Base64Encode(R"([{"hour":")" + entry.Hour + R"(","class":")" + entry.Class +
                      R"(","representative":")" + entry.Representative + R"(","teacher":")" +
                      entry.Teacher + R"(","subject":")" + entry.Subject + R"(","room":")" +
                      entry.Room + R"(","note":")" + entry.Note + R"("}])");
}

TEST(SendMessageTest, LogsInSendsTheComposedPlanAndLogsOut) {
  const plan::Representation today = Entry("3", "M\xc3\xbcller");
  const plan::Representation nextDay = Entry("5", "Weber");
  LoopbackServer server({kLoginOk, kSent, kLoggedOut});

  // The message text depends on the second of its composing, which the run picks itself. The two
  // readings bracket it, and the loop below tries each second between them: for 100 and 102 it
  // composes for 100, 101 and 102.
  const std::time_t before = std::time(nullptr);
  const Outcome run = SendWith(server.Url(), Argument(today), Argument(nextDay));
  const std::time_t after = std::time(nullptr);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.lines, std::vector<std::string>{});
  const std::vector<RecordedRequest> requests = server.Requests();
  // The checks below index requests 0 to 2, so a differing count has to end the test here.
  ASSERT_EQ(KindsOf(requests), (std::vector<std::string>{"login", "send", "logout"}));

  EXPECT_EQ(requests[0].requestLine, "POST " + kLoginPath + " HTTP/1.1");
  EXPECT_EQ(requests[0].body, R"({"type":"m.login.password","identifier":{"type":"m.id.user",)"
                              R"("user":"schoolbot"},"password":"Korrekt-Pferd-42"})");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));

  EXPECT_TRUE(std::regex_match(requests[1].requestLine,
                               std::regex("PUT /_matrix/client/r0/rooms/%21abc:localhost/send/"
                                          "m\\.room\\.message/vertretungsbot_[0-9]+_1 HTTP/1\\.1")))
      << requests[1].requestLine;
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer syt_token");
  // Composed with today's entry first, at a second within the run.
  bool matched = false;
  for (std::time_t composedAt = before; composedAt <= after && !matched; ++composedAt) {
    matched = requests[1].body == message::ToJson(message::BuildMessageContent(
                                      plan::ComposeMessageText({today}, {nextDay}, composedAt)));
  }
  EXPECT_TRUE(matched) << requests[1].body;

  EXPECT_EQ(requests[2].requestLine, "POST " + kLogoutPath + " HTTP/1.1");
  EXPECT_EQ(requests[2].Header("Authorization"), "Bearer syt_token");
  EXPECT_EQ(requests[2].body, "{}");
}

// Every failure after the login is logged before the logout; the login
// itself failing, or giving no token, leaves nothing to log out.
TEST(SendMessageTest, RunsTheStepsInOrderAndLogsOutWheneverATokenIsHeld) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string today;
    std::string nextDay;
    int wantStatus;
    std::vector<std::string> wantKinds;
    std::vector<std::string> wantLines;  // TXN stands for the send's transaction ID
  };
  const std::string sendFailed =
      "failed to PUT /_matrix/client/r0/rooms/" + kRoom + "/send/m.room.message/TXN: ";
  const std::string logoutFailed =
      "failed to log out: failed to POST /_matrix/client/r0/logout: M_UNKNOWN_TOKEN (HTTP 401): "
      "Invalid access token passed.";
  const Answer unknownToken = support::UnknownTokenAnswer();
  const Answer unknownRoom =
      JsonAnswer("HTTP/1.1 403 Forbidden", R"({"errcode":"M_FORBIDDEN","error":"Unknown room"})");
  // SendMessage signs in before it decodes, so an undecodable plan still costs a login and a
  // logout but no send. With both days undecodable the single line shows which was decoded first,
  // as their failures read differently. A refused logout adds its line after the others and leaves
  // the status as the delivery set it, 0 or 1. In the last case the login answer has no
  // access_token: the plan is still sent, and there is nothing to revoke.
  const Case cases[] = {
      {"empty days", {kLoginOk, kSent, kLoggedOut}, "-", "-", 0, {"login", "send", "logout"}, {}},
      {"today undecodable",
       {kLoginOk, kLoggedOut},
       "",
       "-",
       1,
       {"login", "logout"},
       {"unexpected end of JSON input"}},
      {"next day undecodable",
       {kLoginOk, kLoggedOut},
       "-",
       "--",
       1,
       {"login", "logout"},
       {"illegal base64 data at input byte 0"}},
      {"both undecodable: today's failure only",
       {kLoginOk, kLoggedOut},
       "W10",
       "",
       1,
       {"login", "logout"},
       {"illegal base64 data at input byte 0"}},
      {"send refused",
       {kLoginOk, unknownRoom, kLoggedOut},
       "-",
       "-",
       1,
       {"login", "send", "logout"},
       {sendFailed + "M_FORBIDDEN (HTTP 403): Unknown room"}},
      {"logout refused after the send",
       {kLoginOk, kSent, unknownToken},
       "-",
       "-",
       0,
       {"login", "send", "logout"},
       {logoutFailed}},
      {"logout refused after a refused send",
       {kLoginOk, unknownRoom, unknownToken},
       "-",
       "-",
       1,
       {"login", "send", "logout"},
       {sendFailed + "M_FORBIDDEN (HTTP 403): Unknown room", logoutFailed}},
      {"login refused, arguments never decoded",
       {support::WrongPasswordAnswer()},
       "",
       "",
       1,
       {"login"},
       {"failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): Invalid username or "
        "password"}},
      {"login without a token",
       {JsonAnswer("HTTP/1.1 200 OK", R"({"user_id":"@b:localhost"})"), kSent},
       "-",
       "-",
       0,
       {"login", "send"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answers);
    const Outcome run = SendWith(server.Url(), c.today, c.nextDay);
    const std::vector<RecordedRequest> requests = server.Requests();
    EXPECT_EQ(run.status, c.wantStatus);
    // A failed delivery also goes through TellAlertRoom; the wanted lists have no step for that,
    // so it must make no request for this account. A second try of a refused send would show here
    // too.
    EXPECT_EQ(KindsOf(requests), c.wantKinds);
    std::vector<std::string> wantLines;
    for (const std::string& line : c.wantLines) {
      wantLines.push_back(Replaced(line, "TXN", TransactionId(requests)));
    }
    EXPECT_EQ(run.lines, wantLines);
  }
}

// A configured token replaces the login, and no logout revokes it: whatever
// happens, the only request is the send, with that token.
TEST(SendMessageTest, TokenSignInSendsWithTheTokenAndNeverLogsOut) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string today;
    int wantStatus;
    std::vector<std::string> wantKinds;
    std::vector<std::string> wantLines;  // TXN stands for the send's transaction ID
  };
  // The answers hold no login or logout, as a configured token makes neither. An undecodable plan
  // therefore leaves the server without a single request, and a refused token gives the send's own
  // failure line with no logout failure after it.
  const Case cases[] = {
      {"sent", {kSent}, "-", 0, {"send"}, {}},
      {"token refused",
       {support::UnknownTokenAnswer()},
       "-",
       1,
       {"send"},
       {"failed to PUT /_matrix/client/r0/rooms/" + kRoom +
        "/send/m.room.message/TXN: M_UNKNOWN_TOKEN (HTTP 401): Invalid access token passed."}},
      {"today undecodable", {}, "", 1, {}, {"unexpected end of JSON input"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answers);
    const Outcome run = SendWith(server.Url(), c.today, "-", "syt_from_the_admin");
    const std::vector<RecordedRequest> requests = server.Requests();
    EXPECT_EQ(run.status, c.wantStatus);
    ASSERT_EQ(KindsOf(requests), c.wantKinds);
    for (const RecordedRequest& request : requests) {
      EXPECT_EQ(request.Header("Authorization"), "Bearer syt_from_the_admin");
    }
    std::vector<std::string> wantLines;
    for (const std::string& line : c.wantLines) {
      wantLines.push_back(Replaced(line, "TXN", TransactionId(requests)));
    }
    EXPECT_EQ(run.lines, wantLines);
  }
}

TEST(SendMessageTest, EndsWithTheLineWhenTheClientCannotBeCreated) {
  const Outcome run = SendWith("https://hs example", "-", "-");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.lines, std::vector<std::string>{
                           "parse \"https://hs example\": invalid byte 0x20 at offset 10"});
}

}  // namespace
}  // namespace vertretungsbot::post
