#include "post/check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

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

constexpr const http::Timeouts& kTestTimeouts = support::kLoopbackTimeouts;

const std::string kPassword = "Korrekt-Pferd-42";
const std::string kToken = "syt_from_the_admin";
const std::string kRoom = "!abc:localhost";
const std::string kApi = "/_matrix/client/r0/";

const Answer kLoginOk = support::LoginAnswer("syt_login");
const Answer kWhoami = support::WhoamiAnswer();
const Answer kJoined = support::JoinedAnswer();
const Answer kJoinedElsewhere = support::JoinedElsewhereAnswer();
const Answer kLevels = support::PowerLevelsAnswer();
const Answer kNotFound = support::NotFoundAnswer();
const Answer kEncrypted = support::EncryptedAnswer();
const Answer kLoggedOut = support::LoggedOutAnswer();

struct Outcome {
  int status = -1;
  std::string report;              // standard output, the homeserver's address as URL
  std::vector<std::string> lines;  // the log messages
  std::vector<std::string> kinds;  // the requests, by what they ask for
  std::vector<RecordedRequest> requests;
};

// "login", "account/whoami", ..., "m.room.encryption" by the target.
std::string KindOf(const RecordedRequest& request) {
  const std::string target = request.Target();
  for (const char* kind : {"login", "logout", "account/whoami", "joined_rooms"}) {
    if (target == kApi + kind) {
      return kind;
    }
  }
  for (const char* type : {"m.room.power_levels", "m.room.encryption"}) {
    if (target.starts_with(kApi + "rooms/") && target.ends_with(std::string("/state/") + type)) {
      return type;
    }
  }
  return request.requestLine;
}

Outcome CheckWith(const std::string& url, const std::string& roomId,
                  const std::string& accessToken = "", const LoopbackServer* server = nullptr,
                  const std::string& alertRoom = "") {
  const support::ScopedEnv noProxy("NO_PROXY", "127.0.0.1");
  config::Bot bot{url, "schoolbot", kPassword, roomId, accessToken};
  bot.AlertRoom = alertRoom;
  Outcome check;
  CapturedOutput log(STDERR_FILENO);
  CapturedOutput report(STDOUT_FILENO);
  check.status = Check(config::AccountOf(bot), config::RoomOf(bot), kTestTimeouts);
  // The homeserver's address as "URL", as the cases write it.
  check.report = report.Finish();
  for (std::size_t at; !url.empty() && (at = check.report.find(url)) != std::string::npos;) {
    check.report.replace(at, url.size(), "URL");
  }
  check.lines = support::LogMessages(log.Finish());
  if (server != nullptr) {
    check.requests = server->Requests();
    for (const RecordedRequest& request : check.requests) {
      check.kinds.push_back(KindOf(request));
    }
  }
  return check;
}

const std::string kSignedIn = "ok: signed in to URL as @schoolbot:localhost\n";
const std::string kSignedInWithToken =
    "ok: signed in to URL as @schoolbot:localhost with the configured access token\n";
const std::string kMember = "ok: @schoolbot:localhost is a member of the room !abc:localhost\n";
const std::string kMayPost =
    "ok: @schoolbot:localhost may post in the room (power level 100, messages need 0)\n";
const std::string kNotEncrypted = "ok: the room is not encrypted\n";

TEST(CheckTest, ReportsEachCheckAndPostsNothing) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string roomId;
    std::string accessToken;
    int wantStatus;
    std::vector<std::string> wantKinds;
    std::string wantReport;
  };
  const std::string roomIdWhere =
      "(it begins with \"!\"; most clients show it in the room's settings under Advanced)\n";
  const Case cases[] = {
      {"ready, with a password login",
       {kLoginOk, kWhoami, kJoined, kLevels, kNotFound, kLoggedOut},
       kRoom,
       "",
       0,
       {"login", "account/whoami", "joined_rooms", "m.room.power_levels", "m.room.encryption",
        "logout"},
       kSignedIn + kMember + kMayPost + kNotEncrypted},
      {"ready, with a token, no power levels, encrypted",
       {kWhoami, kJoined, kNotFound, kEncrypted},
       kRoom,
       kToken,
       0,
       {"account/whoami", "joined_rooms", "m.room.power_levels", "m.room.encryption"},
       kSignedInWithToken + kMember +
           "ok: the room has no power levels set, so every member may post\n"
           "warning: the room is encrypted: the plan will be posted unencrypted, and members' "
           "clients will mark the messages as not encrypted\n"},
      {"not a member: the room's state is not asked for",
       {kLoginOk, kWhoami, kJoinedElsewhere, kLoggedOut},
       kRoom,
       "",
       1,
       {"login", "account/whoami", "joined_rooms", "logout"},
       kSignedIn +
           "problem: @schoolbot:localhost is not a member of the room !abc:localhost: check "
           "room_id in the configuration; if it is right, invite the account into the room and "
           "accept the invitation, for example by signing in as the bot once in a Matrix "
           "client\n"},
      {"empty room ID",
       {kLoginOk, kWhoami, kLoggedOut},
       "",
       "",
       1,
       {"login", "account/whoami", "logout"},
       kSignedIn +
           "problem: room_id in the configuration is empty: put the room's ID there, in quotes " +
           roomIdWhere},
      {"room alias",
       {kWhoami},
       "#vertretung:localhost",
       kToken,
       1,
       {"account/whoami"},
       kSignedInWithToken +
           "problem: room_id \"#vertretung:localhost\" is a room alias, which does not work "
           "here: put the room's ID there instead, in quotes " +
           roomIdWhere},
      {"power level too low, and the checks go on",
       {kLoginOk, kWhoami, kJoined,
        JsonAnswer("HTTP/1.1 200 OK", R"({"users":{"@other:localhost":100},"users_default":10,)"
                                      R"("events":{"m.room.message":50},"events_default":0})"),
        kNotFound, kLoggedOut},
       kRoom,
       "",
       1,
       {"login", "account/whoami", "joined_rooms", "m.room.power_levels", "m.room.encryption",
        "logout"},
       kSignedIn + kMember +
           "problem: @schoolbot:localhost may not post in the room: its power level is 10 and "
           "messages need 50; in the room's settings (roles and permissions), give the account "
           "power level 50 or lower the level needed to send messages\n" +
           kNotEncrypted},
      {"a level from the defaults is enough",
       {kWhoami, kJoined,
        JsonAnswer("HTTP/1.1 200 OK", R"({"users_default":20,"events_default":20})"), kNotFound},
       kRoom,
       kToken,
       0,
       {"account/whoami", "joined_rooms", "m.room.power_levels", "m.room.encryption"},
       kSignedInWithToken + kMember +
           "ok: @schoolbot:localhost may post in the room (power level 20, messages need 20)\n" +
           kNotEncrypted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answers);
    const Outcome check = CheckWith(server.Url(), c.roomId, c.accessToken, &server);
    EXPECT_EQ(check.status, c.wantStatus);
    EXPECT_EQ(check.kinds, c.wantKinds);
    EXPECT_EQ(check.report, c.wantReport);
    EXPECT_EQ(check.lines, std::vector<std::string>{});
    const std::string token = c.accessToken.empty() ? "syt_login" : c.accessToken;
    for (const RecordedRequest& request : check.requests) {
      if (request.Target() != kApi + "login") {
        EXPECT_EQ(request.Header("Authorization"), "Bearer " + token);
      }
    }
  }
}

// A failed request: its text as a run logs it, a problem line, no further
// check, and the logout of a password login.
TEST(CheckTest, AFailedRequestEndsTheCheck) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string accessToken;
    std::vector<std::string> wantKinds;
    std::string wantLine;
    std::string wantReport;     // the checks before, then the problem
    std::string wantNote = {};  // a line before wantLine
  };
  const Answer unknownToken = support::UnknownTokenAnswer();
  const Answer forbidden = support::WrongPasswordAnswer();
  const Answer limited = JsonAnswer(
      "HTTP/1.1 429 Too Many Requests",
      R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too Many Requests","retry_after_ms":40000})");
  const Answer page = JsonAnswer("HTTP/1.1 503 Service Unavailable", "<html>503</html>");
  const Answer html = JsonAnswer("HTTP/1.1 200 OK", "<!DOCTYPE html>");
  const Answer unrecognized = JsonAnswer(
      "HTTP/1.1 400 Bad Request", R"({"errcode":"M_UNRECOGNIZED","error":"Unrecognized request"})");
  const Case cases[] = {
      {"password refused",
       {forbidden},
       "",
       {"login"},
       "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): Invalid username or "
       "password",
       "problem: the homeserver refused the login: check user and password in the "
       "configuration; signing in once as the bot in a Matrix client shows whether they are "
       "right\n"},
      {"token refused",
       {unknownToken},
       kToken,
       {"account/whoami"},
       "failed to GET /_matrix/client/r0/account/whoami: M_UNKNOWN_TOKEN (HTTP 401): Invalid "
       "access token passed.",
       "problem: the homeserver does not accept the configured access_token (it was revoked, "
       "for example by signing out that session, or it has expired): get a new one and put it "
       "in the configuration\n"},
      {"no whoami on this server",
       {kLoginOk, unrecognized, kLoggedOut},
       "",
       {"login", "account/whoami", "logout"},
       "failed to GET /_matrix/client/r0/account/whoami: M_UNRECOGNIZED (HTTP 400): "
       "Unrecognized request",
       "problem: the homeserver refused the account query (whoami) (the log line names its "
       "reason): check homeserver_url in the configuration; if it is right, tell the "
       "homeserver's admin\n"},
      {"joined rooms unreadable",
       {kLoginOk, kWhoami, html, kLoggedOut},
       "",
       {"login", "account/whoami", "joined_rooms", "logout"},
       "failed to unmarshal response body: invalid character '<' looking for beginning of value",
       kSignedIn +
           "problem: the answer to the joined-rooms query is not what a Matrix homeserver "
           "sends: check that homeserver_url is the homeserver's own address, the one Matrix "
           "clients sign in to\n"},
      {"power levels rate-limited: encryption not asked",
       {kWhoami, kJoined, limited},
       kToken,
       {"account/whoami", "joined_rooms", "m.room.power_levels"},
       "failed to GET /_matrix/client/r0/rooms/!abc:localhost/state/m.room.power_levels: "
       "M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests",
       kSignedInWithToken + kMember +
           "problem: the homeserver turned the power-levels query down for too many requests "
           "in a short time: wait a minute and check again\n",
       "rate limited: not waiting 40.0 s more (at most 30 s a wait and 120 s in a run, 0.0 s "
       "waited)"},
      {"encryption behind a failing proxy",
       {kLoginOk, kWhoami, kJoined, kLevels, page, kLoggedOut},
       "",
       {"login", "account/whoami", "joined_rooms", "m.room.power_levels", "m.room.encryption",
        "logout"},
       "failed to GET /_matrix/client/r0/rooms/!abc:localhost/state/m.room.encryption: 503 "
       "Service Unavailable",
       kSignedIn + kMember + kMayPost +
           "problem: the homeserver, or the proxy in front of it, failed at the encryption "
           "query: check again later; if it keeps failing, tell the homeserver's admin\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answers);
    const Outcome check = CheckWith(server.Url(), kRoom, c.accessToken, &server);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.kinds, c.wantKinds);
    std::vector<std::string> wantLines{c.wantLine};
    if (!c.wantNote.empty()) {
      wantLines.insert(wantLines.begin(), c.wantNote);
    }
    EXPECT_EQ(check.lines, wantLines);
    EXPECT_EQ(check.report, c.wantReport);
  }
}

// The alert room, after the room: joined and allowed to post the notice,
// each line naming it; a request that fails for the room ends the check
// before it.
TEST(CheckTest, TheAlertRoomLast) {
  struct Case {
    const char* name;
    std::vector<Answer> answers;
    std::string alertRoom;
    int wantStatus;
    std::vector<std::string> wantKinds;
    std::string wantAlert;  // the report after the room's lines
    std::vector<std::string> wantLines = {};
  };
  const std::string inAlert = "alert room !x:h: ";
  const std::vector<std::string> bothLevels = {"account/whoami", "joined_rooms",
                                               "m.room.power_levels", "m.room.encryption",
                                               "m.room.power_levels"};
  const Case cases[] = {
      {"ready",
       {kWhoami, kJoined, kLevels, kNotFound, kLevels},
       "!x:h",
       0,
       bothLevels,
       "ok: " + inAlert + "@schoolbot:localhost is a member of the room !x:h\nok: " + inAlert +
           "@schoolbot:localhost may post a notice in the room (power level 100, messages need "
           "0)\n"},
      {"no power levels",
       {kWhoami, kJoined, kLevels, kNotFound, kNotFound},
       "!x:h",
       0,
       bothLevels,
       "ok: " + inAlert + "@schoolbot:localhost is a member of the room !x:h\nok: " + inAlert +
           "the room has no power levels set, so every member may post a notice\n"},
      {"not joined: its levels not asked for",
       {kWhoami, kJoined, kLevels, kNotFound},
       "!admins:h",
       1,
       {"account/whoami", "joined_rooms", "m.room.power_levels", "m.room.encryption"},
       "problem: alert room !admins:h: @schoolbot:localhost is not a member of the room "
       "!admins:h: a failed run could not be told there; check alert_room in the configuration; "
       "if it is right, invite the account into the room and accept the invitation, for "
       "example by signing in as the bot once in a Matrix client\n"},
      {"power level too low",
       {kWhoami, kJoined, kLevels, kNotFound,
        JsonAnswer("HTTP/1.1 200 OK", R"({"users_default":0,"events":{"m.room.message":50}})")},
       "!x:h",
       1,
       bothLevels,
       "ok: " + inAlert + "@schoolbot:localhost is a member of the room !x:h\nproblem: " + inAlert +
           "@schoolbot:localhost may not post a notice in the room: its power level is 0 and "
           "messages need 50, so a failed run could not be told there; in the room's settings "
           "(roles and permissions), give the account power level 50 or lower the level needed "
           "to send messages\n"},
      {"its power levels fail, the log line naming it",
       {kWhoami, kJoined, kLevels, kNotFound,
        JsonAnswer("HTTP/1.1 503 Service Unavailable", "<html>503</html>")},
       "!x:h",
       1,
       bothLevels,
       "ok: " + inAlert + "@schoolbot:localhost is a member of the room !x:h\nproblem: " + inAlert +
           "the homeserver, or the proxy in front of it, failed at the power-levels query: "
           "check again later; if it keeps failing, tell the homeserver's admin\n",
       {inAlert + "failed to GET /_matrix/client/r0/rooms/!x:h/state/m.room.power_levels: 503 "
                  "Service Unavailable"}},
      {"the room's request failed: the alert room not checked",
       {kWhoami, kJoined, JsonAnswer("HTTP/1.1 503 Service Unavailable", "<html>503</html>")},
       "!x:h",
       1,
       {"account/whoami", "joined_rooms", "m.room.power_levels"},
       "",
       {"failed to GET /_matrix/client/r0/rooms/!abc:localhost/state/m.room.power_levels: 503 "
        "Service Unavailable"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answers);
    const Outcome check = CheckWith(server.Url(), kRoom, kToken, &server, c.alertRoom);
    EXPECT_EQ(check.status, c.wantStatus);
    EXPECT_EQ(check.kinds, c.wantKinds);
    EXPECT_EQ(check.lines, c.wantLines);
    ASSERT_TRUE(check.report.starts_with(kSignedInWithToken + kMember)) << check.report;
    const std::string rest = check.report.substr((kSignedInWithToken + kMember).size());
    if (c.wantKinds.size() < 4) {
      EXPECT_EQ(rest,
                "problem: the homeserver, or the proxy in front of it, failed at the "
                "power-levels query: check again later; if it keeps failing, tell the "
                "homeserver's admin\n");
    } else {
      EXPECT_EQ(rest, kMayPost + kNotEncrypted + c.wantAlert);
    }
  }
}

TEST(CheckTest, NoHomeserverOrNoClient) {
  const std::string port = std::to_string(support::ClosedPort());
  const Outcome refused = CheckWith("http://127.0.0.1:" + port, kRoom);
  EXPECT_EQ(refused.status, 1);
  ASSERT_EQ(refused.lines.size(), 1U);
  EXPECT_EQ(refused.lines[0].rfind("request error: Post \"http://127.0.0.1:" + port +
                                       "/_matrix/client/r0/login\": Failed to connect",
                                   0),
            0U)
      << refused.lines[0];
  EXPECT_EQ(refused.report,
            "problem: no answer from the homeserver: check homeserver_url in the configuration, "
            "the network and any proxy (the log line names the reason)\n");

  const Outcome invalid = CheckWith("https://hs example", kRoom);
  EXPECT_EQ(invalid.status, 1);
  EXPECT_EQ(invalid.lines, std::vector<std::string>{
                               "parse \"https://hs example\": invalid byte 0x20 at offset 10"});
  EXPECT_EQ(invalid.report,
            "problem: the homeserver client cannot be set up (the log line names why): check "
            "homeserver_url in the configuration, written as \"https://HOST\"\n");
}

// A token with a line break is never sent: the problem says whose token it is.
TEST(CheckTest, ATokenThatCannotBeSentIsNamed) {
  LoopbackServer configured;
  const Outcome withToken = CheckWith(configured.Url(), kRoom, "syt_a\nb", &configured);
  EXPECT_EQ(withToken.status, 1);
  EXPECT_EQ(withToken.kinds, std::vector<std::string>{});
  EXPECT_EQ(withToken.lines,
            std::vector<std::string>{"request error: Get \"" + configured.Url() +
                                     "/_matrix/client/r0/account/whoami\": invalid character in "
                                     "Authorization header value"});
  EXPECT_EQ(withToken.report,
            "problem: the configured access_token cannot be sent: it holds a line break (copied "
            "together with the end of a line, say): put it in the configuration again, on one "
            "line and in quotes\n");

  LoopbackServer login({support::LoginAnswer("syt_a\\nb")});
  const Outcome fromLogin = CheckWith(login.Url(), kRoom, "", &login);
  EXPECT_EQ(fromLogin.status, 1);
  EXPECT_EQ(fromLogin.kinds, std::vector<std::string>{"login"});
  EXPECT_EQ(fromLogin.report,
            "problem: the access token that the homeserver gave at the login cannot be sent, "
            "since it holds a line break: something between this machine and the homeserver "
            "rewrites its answers, or the homeserver is broken; tell the homeserver's admin\n");
}

TEST(CheckTest, AConfigurationThatCannotBeReadIsAProblem) {
  CapturedOutput report(STDOUT_FILENO);
  EXPECT_EQ(ConfigurationUnreadable(), 1);
  EXPECT_EQ(report.Finish(),
            "problem: the configuration cannot be read (the log line names why): --check reads "
            "../quellwick/config.yaml relative to the working directory, as a run does; run it "
            "where the tool runs, as its account, and correct the file\n");
}

TEST(CheckTest, AFailedLogoutIsLoggedAndChangesNoVerdict) {
  LoopbackServer server({kLoginOk, kWhoami, kJoined, kLevels, kNotFound,
                         JsonAnswer("HTTP/1.1 502 Bad Gateway", "<html>502</html>")});
  const Outcome check = CheckWith(server.Url(), kRoom, "", &server);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.lines, std::vector<std::string>{"failed to log out: failed to POST "
                                                  "/_matrix/client/r0/logout: 502 Bad Gateway"});
  EXPECT_EQ(check.kinds.back(), "logout");
}

// The password may be in the URL's user information too: it is hidden.
TEST(CheckTest, ShowsNoSecret) {
  LoopbackServer server({kWhoami, kJoined, kLevels, kNotFound});
  const Outcome check =
      CheckWith("http://schoolbot:url-secret@127.0.0.1:" + std::to_string(server.Port()), kRoom,
                kToken, &server);
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.report.find("url-secret"), std::string::npos) << check.report;
  EXPECT_NE(check.report.find("ok: signed in to http://schoolbot:***@127.0.0.1:"),
            std::string::npos)
      << check.report;
  for (const std::string& secret : {kToken, kPassword}) {
    EXPECT_EQ(check.report.find(secret), std::string::npos) << check.report;
  }
}

}  // namespace
}  // namespace vertretungsbot::post
