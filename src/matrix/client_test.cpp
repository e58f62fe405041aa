#include "matrix/client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

#include "support/loopback_server.hpp"
#include "support/loopback_timeouts.hpp"
#include "support/matrix_answers.hpp"
#include "version.hpp"

namespace vertretungsbot::matrix {
namespace {

using std::chrono::milliseconds;
using support::Answer;
using support::JsonAnswer;
using support::LoopbackServer;
using support::RecordedRequest;

constexpr const http::Timeouts& kTestTimeouts = support::kLoopbackTimeouts;

const std::string kLoginOk = support::LoginBody("syt_token");
const Answer kLoggedIn = support::LoginAnswer("syt_token");
const std::string kContent = R"({"msgtype":"m.text","body":"Vertretung \u003cb\u003e"})";
const std::string kRoom = "!abc:localhost";
const std::string kEvent = "m.room.message";

std::unique_ptr<HomeserverClient> Client(std::string_view url,
                                         http::HttpEnvironment environment = {},
                                         const http::Timeouts& timeouts = kTestTimeouts) {
  Result<std::unique_ptr<HomeserverClient>> client =
      CreateClient(url, timeouts, std::move(environment));
  EXPECT_TRUE(client) << client.error().Text();
  return client ? std::move(*client) : nullptr;
}

std::string LoginText(HomeserverClient& client) {
  auto login = client.LoginWithPassword("schoolbot", "pw");
  return login ? "ok" : login.error().Text();
}

std::string SendText(HomeserverClient& client) {
  auto sent = client.SendRoomEvent(kRoom, kEvent, kContent);
  return sent ? "ok" : sent.error().Text();
}

std::set<std::string> HeaderNames(const RecordedRequest& request) {
  std::set<std::string> names;
  for (const auto& header : request.headers) {
    names.insert(header.first);
  }
  return names;
}

Answer Redirect(int status, const std::string& location) {
  Answer answer;
  answer.head = "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location;
  return answer;
}

TEST(HomeserverClientTest, LoginSendLogoutShareOneConnectionWithExactHeaders) {
  LoopbackServer server({JsonAnswer("HTTP/1.1 200 OK", kLoginOk, {"Set-Cookie: session=1"}),
                         support::SentAnswer(), JsonAnswer("HTTP/1.1 200 OK", "{}")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);

  auto login = client->LoginWithPassword("schoolbot", "Korrekt-Pferd-42");
  ASSERT_TRUE(login) << login.error().Text();
  EXPECT_EQ(login->device_id, "DEV");
  EXPECT_EQ(login->user_id, "@schoolbot:localhost");
  auto sent = client->SendRoomEvent(kRoom, kEvent, kContent);
  ASSERT_TRUE(sent) << sent.error().Text();
  EXPECT_EQ(sent->event_id, "$e");
  auto loggedOut = client->Logout();
  ASSERT_TRUE(loggedOut) << loggedOut.error().Text();
  EXPECT_FALSE(client->HasAccessToken());

  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(server.Connections(), 1);
  const std::string userAgent = std::string("vertretungsbot/") + kVersion;
  const std::string host = "127.0.0.1:" + std::to_string(server.Port());

  const RecordedRequest& loginRequest = requests[0];
  EXPECT_EQ(loginRequest.requestLine, "POST /_matrix/client/r0/login HTTP/1.1");
  EXPECT_EQ(HeaderNames(loginRequest),
            (std::set<std::string>{"Content-Length", "Content-Type", "Host", "User-Agent"}));
  EXPECT_EQ(loginRequest.Header("Host"), host);
  EXPECT_EQ(loginRequest.Header("User-Agent"), userAgent);
  EXPECT_EQ(loginRequest.Header("Content-Type"), "application/json");
  EXPECT_EQ(loginRequest.body,
            R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"schoolbot"},)"
            R"("password":"Korrekt-Pferd-42"})");
  EXPECT_EQ(loginRequest.Header("Content-Length"), std::to_string(loginRequest.body.size()));

  const RecordedRequest& sendRequest = requests[1];
  EXPECT_TRUE(std::regex_match(
      sendRequest.requestLine,
      std::regex("PUT /_matrix/client/r0/rooms/%21abc:localhost/send/m\\.room\\.message/"
                 "vertretungsbot_[0-9]+_1 HTTP/1\\.1")))
      << sendRequest.requestLine;
  EXPECT_EQ(HeaderNames(sendRequest),
            (std::set<std::string>{"Authorization", "Content-Length", "Content-Type", "Host",
                                   "User-Agent"}));
  EXPECT_EQ(sendRequest.Header("Authorization"), "Bearer syt_token");
  EXPECT_EQ(sendRequest.body, kContent);
  EXPECT_EQ(sendRequest.Header("Content-Length"), std::to_string(kContent.size()));

  const RecordedRequest& logoutRequest = requests[2];
  EXPECT_EQ(logoutRequest.requestLine, "POST /_matrix/client/r0/logout HTTP/1.1");
  EXPECT_EQ(logoutRequest.Header("Authorization"), "Bearer syt_token");
  EXPECT_EQ(logoutRequest.body, "{}");
  EXPECT_FALSE(logoutRequest.HasHeader("Cookie"));
}

TEST(HomeserverClientTest, LargeBodyGoesWithItsLengthAndWithoutExpect) {
  LoopbackServer server({JsonAnswer("HTTP/1.1 200 OK", "{}")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  const std::string content = R"({"body":")" + std::string(2 * 1024 * 1024, 'x') + R"("})";
  auto sent = client->SendRoomEvent(kRoom, kEvent, content);
  ASSERT_TRUE(sent) << sent.error().Text();
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(content.size()));
  EXPECT_FALSE(requests[0].HasHeader("Expect"));
  EXPECT_FALSE(requests[0].HasHeader("Transfer-Encoding"));
  EXPECT_EQ(requests[0].body, content);
}

TEST(HomeserverClientTest, BasicAuthorisationFromTheUrlOnlyWhereNoTokenIsHeld) {
  struct Case {
    const char* name;
    std::string loginAnswer;
    std::string wantOnSend;
  };
  const Case cases[] = {
      {"token from the login", kLoginOk, "Bearer syt_token"},
      {"login without token", R"({"user_id":"@schoolbot:localhost"})", "Basic Ym90OnBhOnNz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(
        {JsonAnswer("HTTP/1.1 200 OK", c.loginAnswer), JsonAnswer("HTTP/1.1 200 OK", "{}")});
    auto client = Client("http://bot:pa%3Ass@127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_TRUE(client);
    ASSERT_EQ(LoginText(*client), "ok");
    ASSERT_EQ(SendText(*client), "ok");
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic Ym90OnBhOnNz");  // bot:pa:ss
    EXPECT_EQ(requests[1].Header("Authorization"), c.wantOnSend);
    EXPECT_EQ(requests[0].Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
  }
}

TEST(HomeserverClientTest, ClassifiesTheAnswerToTheLogin) {
  struct Case {
    const char* name;
    Answer answer;
    std::string want;
  };
  Answer truncated = JsonAnswer("HTTP/1.1 200 OK", R"({"a":1)");
  truncated.contentLength = 100;
  truncated.close = true;
  Answer truncatedError = JsonAnswer("HTTP/1.1 500 Internal Server Error", "{");
  truncatedError.contentLength = 10;
  truncatedError.close = true;
  const std::string failed = "failed to POST /_matrix/client/r0/login: ";
  const Case cases[] = {
      {"Matrix error",
       JsonAnswer("HTTP/1.1 403 Forbidden",
                  R"({"errcode":"M_FORBIDDEN","error":"Invalid username or password"})"),
       failed + "M_FORBIDDEN (HTTP 403): Invalid username or password"},
      {"rate limit",
       JsonAnswer(
           "HTTP/1.1 429 Too Many Requests",
           R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too Many Requests","retry_after_ms":40000})"),
       failed + "M_LIMIT_EXCEEDED (HTTP 429): Too Many Requests"},
      {"errcode without error",
       JsonAnswer("HTTP/1.1 400 Bad Request", R"({"errcode":"M_UNKNOWN"})"),
       failed + "M_UNKNOWN (HTTP 400): "},
      {"empty errcode", JsonAnswer("HTTP/1.1 401 Unauthorized", R"({"errcode":"","error":"x"})"),
       failed + "401 Unauthorized"},
      {"proxy page", JsonAnswer("HTTP/1.1 502 Bad Gateway", "<html>502</html>"),
       failed + "502 Bad Gateway"},
      {"phrase as sent", JsonAnswer("HTTP/1.1 504 Zeit abgelaufen", ""),
       failed + "504 Zeit abgelaufen"},
      {"no phrase sent", JsonAnswer("HTTP/1.1 503 ", ""), failed + "503 Service Unavailable"},
      {"redirect without Location", JsonAnswer("HTTP/1.1 302 Found", ""), failed + "302 Found"},
      {"redirect with empty Location", JsonAnswer("HTTP/1.1 301 Moved\r\nLocation: ", ""),
       failed + "301 Moved"},
      {"interim answer first",
       JsonAnswer("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 502 Bad Gateway", ""),
       failed + "502 Bad Gateway"},
      {"201 is success", JsonAnswer("HTTP/1.1 201 Created", kLoginOk), "ok"},
      {"empty success body", JsonAnswer("HTTP/1.1 200 OK", ""),
       "failed to unmarshal response body: unexpected end of JSON input"},
      {"null success body", JsonAnswer("HTTP/1.1 200 OK", "null"),
       "failed to unmarshal response body: login response is null"},
      {"well_known of the wrong type", JsonAnswer("HTTP/1.1 200 OK", R"({"well_known":1})"),
       "failed to unmarshal response body: json: cannot unmarshal number into field "
       "LoginResult.well_known of type WellKnown"},
      {"body breaks off", truncated,
       "failed to read response body: transfer closed with 94 bytes remaining to read"},
      {"error body breaks off", truncatedError,
       "failed to read response body: transfer closed with 9 bytes remaining to read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.answer});
    auto client = Client(server.Url());
    ASSERT_TRUE(client);
    EXPECT_EQ(LoginText(*client), c.want);
    EXPECT_EQ(client->HasAccessToken(), c.want == "ok");
  }
}

TEST(HomeserverClientTest, SendFailureShowsTheRoomDecoded) {
  LoopbackServer server(
      {kLoggedIn,
       JsonAnswer("HTTP/1.1 403 Forbidden", R"({"errcode":"M_FORBIDDEN","error":"Unknown room"})"),
       JsonAnswer("HTTP/1.1 200 OK", R"({"event_id":5})")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  ASSERT_EQ(LoginText(*client), "ok");
  const std::string refused = SendText(*client);
  EXPECT_TRUE(std::regex_match(
      refused,
      std::regex("failed to PUT /_matrix/client/r0/rooms/!abc:localhost/send/m\\.room\\.message/"
                 "vertretungsbot_[0-9]+_1: M_FORBIDDEN \\(HTTP 403\\): Unknown room")))
      << refused;
  EXPECT_EQ(SendText(*client),
            "failed to unmarshal response body: json: cannot unmarshal number into field "
            "SendResponse.event_id of type string");
}

// The check's reads: GET without body or Content-Type, the configured token
// as Bearer, the room escaped as a path segment and shown decoded.
// A rate-limited request is sent again as it was, a send with its
// transaction ID, after the waits it asked for; the first wait has its line,
// and a wait beyond the bounds gives up with one.
TEST(HomeserverClientTest, RateLimitsAreWaitedOutWithinTheBounds) {
  const Answer limited = JsonAnswer(
      "HTTP/1.1 429 Too Many Requests",
      R"({"errcode":"M_LIMIT_EXCEEDED","error":"Too Many Requests","retry_after_ms":4803})");
  const Answer limitedByHeader = JsonAnswer(
      "HTTP/1.1 429 Too Many Requests", R"({"errcode":"M_LIMIT_EXCEEDED"})", {"Retry-After: 20"});
  const Answer sent = JsonAnswer("HTTP/1.1 200 OK", R"({"event_id":"$e"})");
  LoopbackServer server({limited, kLoggedIn, limited, limitedByHeader, sent, limitedByHeader,
                         limitedByHeader, limitedByHeader});
  http::Timeouts timeouts = kTestTimeouts;
  timeouts.rateLimitWait = milliseconds(20'000);
  timeouts.rateLimitTotal = milliseconds(60'000);
  auto client = Client(server.Url(), {}, timeouts);
  ASSERT_TRUE(client);
  std::vector<milliseconds> slept;
  std::vector<std::string> lines;
  client->WaitOutRateLimits({[&](milliseconds wait) { slept.push_back(wait); },
                             [&](std::string_view line) { lines.emplace_back(line); }});

  ASSERT_EQ(LoginText(*client), "ok");
  ASSERT_EQ(SendText(*client), "ok");
  EXPECT_EQ(slept, (std::vector<milliseconds>{milliseconds(4'803), milliseconds(4'803),
                                              milliseconds(20'000)}));
  EXPECT_EQ(lines, std::vector<std::string>{
                       "rate limited: waiting 4.9 s to send POST /_matrix/client/r0/login again "
                       "(at most 20 s a wait and 60 s in a run)"});
  std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 5U);
  EXPECT_EQ(requests[0].body, requests[1].body);
  EXPECT_EQ(requests[2].requestLine, requests[4].requestLine);
  EXPECT_EQ(requests[3].requestLine, requests[4].requestLine);
  EXPECT_EQ(requests[2].body, requests[4].body);

  // 29.6 s waited: one more wait of 20 s fits, the next does not.
  const std::string failed = SendText(*client);
  requests = server.Requests();
  ASSERT_EQ(requests.size(), 7U);
  EXPECT_EQ(requests[5].requestLine, requests[6].requestLine);
  const std::string target = requests[6].Target();
  EXPECT_EQ(failed, "failed to PUT /_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/" +
                        target.substr(target.rfind('/') + 1) + ": M_LIMIT_EXCEEDED (HTTP 429): ");
  EXPECT_EQ(client->RateLimitWaited(), milliseconds(49'606));
  EXPECT_EQ(lines.back(),
            "rate limited: not waiting 20.0 s more (at most 20 s a wait and 60 s in a run, 49.7 s "
            "waited)");
  EXPECT_EQ(lines.size(), 2U);
}

TEST(HomeserverClientTest, ReadsAccountAndRoomStateWithAGivenToken) {
  LoopbackServer server(
      {JsonAnswer("HTTP/1.1 200 OK",
                  R"({"user_id":"@schoolbot:localhost","is_guest":false,"device_id":"D"})"),
       JsonAnswer("HTTP/1.1 200 OK", R"({"joined_rooms":["!abc:localhost"]})"),
       JsonAnswer("HTTP/1.1 200 OK", R"({"users":{"@schoolbot:localhost":100}})"),
       JsonAnswer("HTTP/1.1 404 Not Found",
                  R"({"errcode":"M_NOT_FOUND","error":"Event not found."})"),
       JsonAnswer("HTTP/1.1 200 OK", R"({"joined_rooms":"none"})")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  client->UseAccessToken("syt_given");
  EXPECT_TRUE(client->HasAccessToken());

  auto whoami = client->Whoami();
  ASSERT_TRUE(whoami) << whoami.error().Text();
  EXPECT_EQ(whoami->user_id, "@schoolbot:localhost");
  auto joined = client->JoinedRooms();
  ASSERT_TRUE(joined) << joined.error().Text();
  EXPECT_EQ(joined->joined_rooms, std::vector<std::string>{kRoom});
  auto levels = client->RoomPowerLevels(kRoom);
  ASSERT_TRUE(levels) << levels.error().Text();
  EXPECT_EQ(UserLevel(*levels, "@schoolbot:localhost"), 100);
  auto encryption = client->RoomEncryptionState(kRoom);
  ASSERT_FALSE(encryption);
  EXPECT_EQ(encryption.error().statusCode, 404);
  EXPECT_EQ(encryption.error().Text(),
            "failed to GET /_matrix/client/r0/rooms/!abc:localhost/state/m.room.encryption: "
            "M_NOT_FOUND (HTTP 404): Event not found.");
  auto unreadable = client->JoinedRooms();
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().Text(),
            "failed to unmarshal response body: json: cannot unmarshal string into field "
            "JoinedRoomsResponse.joined_rooms of type []string");

  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 5U);
  const char* const wantLines[] = {
      "GET /_matrix/client/r0/account/whoami HTTP/1.1",
      "GET /_matrix/client/r0/joined_rooms HTTP/1.1",
      "GET /_matrix/client/r0/rooms/%21abc:localhost/state/m.room.power_levels HTTP/1.1",
      "GET /_matrix/client/r0/rooms/%21abc:localhost/state/m.room.encryption HTTP/1.1",
      "GET /_matrix/client/r0/joined_rooms HTTP/1.1",
  };
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].requestLine, wantLines[i]);
    EXPECT_EQ(HeaderNames(requests[i]),
              (std::set<std::string>{"Authorization", "Host", "User-Agent"}));
    EXPECT_EQ(requests[i].Header("Authorization"), "Bearer syt_given");
    EXPECT_EQ(requests[i].body, "");
  }
}

TEST(HomeserverClientTest, NoAnswerGivesTheTransportText) {
  const std::string port = std::to_string(support::ClosedPort());
  struct Case {
    const char* name;
    std::string url;
    std::string wantPattern;
  };
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + port,
       "request error: Post \"http://127\\.0\\.0\\.1:" + port +
           "/_matrix/client/r0/login\": Failed to connect to 127\\.0\\.0\\.1 port " + port +
           " after [0-9]+ ms: Couldn't connect to server"},
      {"password hidden", "http://bot:secret@127.0.0.1:" + port,
       "request error: Post \"http://bot:\\*\\*\\*@127\\.0\\.0\\.1:" + port +
           "/_matrix/client/r0/login\": Failed to connect .*"},
      {"empty URL", "",
       "request error: Post \"https:///_matrix/client/r0/login\": no host in request URL"},
      {"port without host", "http://:" + port,
       "request error: Post \"http://:" + port +
           "/_matrix/client/r0/login\": no host in request URL"},
      {"host and port read as scheme", "localhost:8448",
       "request error: Post \"localhost://8448/_matrix/client/r0/login\": Protocol \"localhost\" "
       "not supported or disabled in libcurl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = Client(c.url);
    ASSERT_TRUE(client);
    const std::string text = LoginText(*client);
    EXPECT_TRUE(std::regex_match(text, std::regex(c.wantPattern))) << text;
  }

  auto client = Client("http://127.0.0.1:" + port);
  ASSERT_TRUE(client);
  const std::string text = SendText(*client);
  EXPECT_EQ(text.rfind("request error: Put \"http://127.0.0.1:" + port +
                           "/_matrix/client/r0/rooms/%21abc:localhost/send/",
                       0),
            0U)
      << text;
  auto whoami = client->Whoami();
  ASSERT_FALSE(whoami);
  EXPECT_EQ(whoami.error().Text().rfind(
                "request error: Get \"http://127.0.0.1:" + port +
                    "/_matrix/client/r0/account/whoami\": Failed to connect to 127.0.0.1 port ",
                0),
            0U)
      << whoami.error().Text();
}

// Callers choose by the kind, never by the text.
TEST(HomeserverClientTest, EachFailureSaysItsKind) {
  using Kind = RequestFailure::Kind;
  Answer truncated = JsonAnswer("HTTP/1.1 200 OK", R"({"a":1)");
  truncated.contentLength = 100;
  truncated.close = true;
  struct Case {
    const char* name;
    std::vector<Answer> answers;  // none: the URL names a closed port
    std::string url;              // "" for the server's
    std::string token;
    Kind want;
    bool sent;
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(support::ClosedPort());
  const Case cases[] = {
      {"error status",
       {JsonAnswer("HTTP/1.1 403 Forbidden", R"({"errcode":"M_FORBIDDEN"})")},
       "",
       "",
       Kind::kStatus,
       true},
      {"proxy page",
       {JsonAnswer("HTTP/1.1 502 Bad Gateway", "<html>502</html>")},
       "",
       "",
       Kind::kStatus,
       true},
      {"success body no record",
       {JsonAnswer("HTTP/1.1 200 OK", "null")},
       "",
       "",
       Kind::kUndecodable,
       true},
      {"body breaks off", {truncated}, "", "", Kind::kUndecodable, true},
      {"connection refused", {}, closed, "", Kind::kNoAnswer, false},
      {"no host", {}, "http://:1", "", Kind::kRefused, false},
      {"line break in the token",
       {JsonAnswer("HTTP/1.1 200 OK", "{}")},
       "",
       "syt_a\nb",
       Kind::kRefused,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.answers);
    auto client = Client(c.url.empty() ? server.Url() : c.url);
    ASSERT_TRUE(client);
    if (!c.token.empty()) {
      client->UseAccessToken(c.token);
    }
    const auto whoami = client->Whoami();
    ASSERT_FALSE(whoami);
    EXPECT_EQ(whoami.error().kind, c.want) << whoami.error().Text();
    EXPECT_EQ(server.Requests().size(), c.sent ? 1U : 0U);
  }
}

TEST(HomeserverClientTest, ReusedConnectionThatEndsIsNeverTriedAgain) {
  Answer hangUp;
  hangUp.hangUp = true;
  Answer reset;
  reset.reset = true;
  struct Case {
    const char* name;
    Answer answer;
    std::string wantReason;
  };
  const Case cases[] = {
      {"closed", hangUp, "Empty reply from server"},
      {"reset", reset, "Recv failure: Connection reset by peer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({kLoggedIn, c.answer});
    auto client = Client(server.Url());
    ASSERT_TRUE(client);
    ASSERT_EQ(LoginText(*client), "ok");
    const std::string text = SendText(*client);
    EXPECT_EQ(text.rfind("request error: Put \"" + server.Url() + "/_matrix/client/r0/rooms/", 0),
              0U)
        << text;
    EXPECT_TRUE(text.ends_with("\": " + c.wantReason)) << text;
    EXPECT_EQ(server.Requests().size(), 2U);
    EXPECT_EQ(server.Connections(), 1);
  }
}

TEST(HomeserverClientTest, ExchangeLimitCoversTheWaitAndTheBody) {
  const http::Timeouts timeouts{milliseconds(500), milliseconds(300), milliseconds(300)};
  Answer late = kLoggedIn;
  late.delayBeforeHead = milliseconds(3000);
  Answer stalledBody = JsonAnswer("HTTP/1.1 200 OK", R"({"a")");
  stalledBody.contentLength = 100;
  stalledBody.holdOpen = true;
  struct Case {
    const char* name;
    Answer answer;
    std::string wantPattern;
  };
  const Case cases[] = {
      {"no answer in time", late,
       "request error: Post \"http://127\\.0\\.0\\.1:[0-9]+/_matrix/client/r0/login\": Operation "
       "timed out after [0-9]+ milliseconds with 0 bytes received"},
      {"body stalls", stalledBody,
       "failed to read response body: Operation timed out after [0-9]+ milliseconds with 4 out of "
       "100 bytes received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server({c.answer});
    auto client = Client(server.Url(), {}, timeouts);
    ASSERT_TRUE(client);
    const auto start = std::chrono::steady_clock::now();
    const std::string text = LoginText(*client);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(std::regex_match(text, std::regex(c.wantPattern))) << text;
    EXPECT_GE(elapsed, milliseconds(490));  // libcurl's clock may run a hair ahead
    EXPECT_LT(elapsed, milliseconds(1500));
  }
}

TEST(HomeserverClientTest, TlsHandshakeHasItsOwnLimit) {
  LoopbackServer silent;  // takes the connection, never answers the TLS hello
  const http::Timeouts timeouts{milliseconds(5000), milliseconds(2000), milliseconds(300)};
  auto client = Client("https://127.0.0.1:" + std::to_string(silent.Port()), {}, timeouts);
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  const std::string text = LoginText(*client);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text, "request error: Post \"https://127.0.0.1:" + std::to_string(silent.Port()) +
                      "/_matrix/client/r0/login\": TLS handshake timed out after 300 ms");
  EXPECT_GE(elapsed, milliseconds(300));
  EXPECT_LT(elapsed, milliseconds(1000));
}

TEST(HomeserverClientTest, ConnectHasItsOwnLimit) {
  // A listener whose backlog is full lets further connection attempts hang.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    // Non-blocking: the connection waits in the backlog, in progress.
    const int connected = connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << std::strerror(errno);
    fillers.push_back(filler);
  }
  std::this_thread::sleep_for(milliseconds(50));

  const http::Timeouts timeouts{milliseconds(5000), milliseconds(300), milliseconds(2000)};
  const std::string port = std::to_string(ntohs(address.sin_port));
  auto client = Client("http://127.0.0.1:" + port, {}, timeouts);
  ASSERT_TRUE(client);
  const auto start = std::chrono::steady_clock::now();
  const std::string text = LoginText(*client);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text, "request error: Post \"http://127.0.0.1:" + port +
                      "/_matrix/client/r0/login\": connect timed out after 300 ms");
  EXPECT_GE(elapsed, milliseconds(300));
  EXPECT_LT(elapsed, milliseconds(1000));
  for (const int filler : fillers) {
    close(filler);
  }
  close(listener);
}

TEST(HomeserverClientTest, SlowAnswersWithinTheExchangeLimitAreNoHandshakeTimeout) {
  Answer slowLogin = kLoggedIn;
  slowLogin.delayBeforeHead = milliseconds(700);
  Answer slowSend = JsonAnswer("HTTP/1.1 200 OK", "{}");
  slowSend.delayBeforeHead = milliseconds(700);
  LoopbackServer server({slowLogin, slowSend});
  auto client = Client(server.Url());  // connect and TLS limits 300 ms, exchange 3 s
  ASSERT_TRUE(client);
  EXPECT_EQ(LoginText(*client), "ok");
  EXPECT_EQ(SendText(*client), "ok");  // on the reused connection
  EXPECT_EQ(server.Connections(), 1);
}

TEST(HomeserverClientTest, SameOriginRedirectRepeatsMethodBodyAndToken) {
  LoopbackServer server({kLoggedIn, Redirect(307, "/moved"), support::SentAnswer()});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  ASSERT_EQ(LoginText(*client), "ok");
  ASSERT_EQ(SendText(*client), "ok");
  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[2].requestLine, "PUT /moved HTTP/1.1");
  EXPECT_EQ(requests[2].body, kContent);
  EXPECT_EQ(requests[2].Header("Authorization"), "Bearer syt_token");
}

TEST(HomeserverClientTest, TokenNeverFollowsARedirectToAnotherOrigin) {
  // A sends the event on to B, B back to A: neither B nor the return to A
  // sees the token.
  LoopbackServer a;
  LoopbackServer b;
  a.AddAnswers({kLoggedIn, Redirect(307, b.Url() + "/elsewhere"), support::SentAnswer()});
  b.AddAnswers({Redirect(308, a.Url() + "/back")});
  auto client = Client(a.Url());
  ASSERT_TRUE(client);
  ASSERT_EQ(LoginText(*client), "ok");
  ASSERT_EQ(SendText(*client), "ok");

  const std::vector<RecordedRequest> atA = a.Requests();
  const std::vector<RecordedRequest> atB = b.Requests();
  ASSERT_EQ(atA.size(), 3U);
  ASSERT_EQ(atB.size(), 1U);
  EXPECT_EQ(atA[1].Header("Authorization"), "Bearer syt_token");
  EXPECT_EQ(atB[0].requestLine, "PUT /elsewhere HTTP/1.1");
  EXPECT_EQ(atB[0].body, kContent);
  EXPECT_FALSE(atB[0].HasHeader("Authorization"));
  EXPECT_EQ(atA[2].requestLine, "PUT /back HTTP/1.1");
  EXPECT_FALSE(atA[2].HasHeader("Authorization"));
}

TEST(HomeserverClientTest, BasicCredentialsNeverFollowARedirectToAnotherOrigin) {
  LoopbackServer a;
  LoopbackServer b({kLoggedIn});
  a.AddAnswers({Redirect(308, b.Url() + "/login")});
  auto client = Client("http://bot:pw@127.0.0.1:" + std::to_string(a.Port()));
  ASSERT_TRUE(client);
  ASSERT_EQ(LoginText(*client), "ok");
  ASSERT_EQ(a.Requests().size(), 1U);
  EXPECT_EQ(a.Requests()[0].Header("Authorization"), "Basic Ym90OnB3");
  ASSERT_EQ(b.Requests().size(), 1U);
  EXPECT_EQ(b.Requests()[0].requestLine, "POST /login HTTP/1.1");
  EXPECT_EQ(b.Requests()[0].body,
            R"({"type":"m.login.password","identifier":{"type":"m.id.user","user":"schoolbot"},)"
            R"("password":"pw"})");
  EXPECT_FALSE(b.Requests()[0].HasHeader("Authorization"));
}

TEST(HomeserverClientTest, SeeOtherRedirectContinuesAsGetWithoutBody) {
  LoopbackServer b({JsonAnswer("HTTP/1.1 200 OK", "{}")});
  LoopbackServer a({Redirect(302, b.Url() + "/elsewhere")});
  auto client = Client(a.Url());
  ASSERT_TRUE(client);
  ASSERT_EQ(SendText(*client), "ok");
  ASSERT_EQ(b.Requests().size(), 1U);
  const RecordedRequest followed = b.Requests()[0];
  EXPECT_EQ(followed.requestLine, "GET /elsewhere HTTP/1.1");
  EXPECT_EQ(followed.body, "");
  EXPECT_FALSE(followed.HasHeader("Content-Type"));
  EXPECT_FALSE(followed.HasHeader("Content-Length"));
}

TEST(HomeserverClientTest, RedirectChainEndsAtTenRequests) {
  struct Case {
    const char* name;
    int redirects;
    std::string want;
  };
  const Case cases[] = {
      {"nine redirects", 9, "ok"},
      {"ten redirects", 10,
       "request error: Post \"http://127.0.0.1:PORT/loop\": stopped after 10 "
       "requests in a redirect chain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Answer> answers(static_cast<std::size_t>(c.redirects), Redirect(302, "/loop"));
    answers.push_back(kLoggedIn);
    LoopbackServer server(answers);
    auto client = Client(server.Url());
    ASSERT_TRUE(client);
    std::string want = c.want;
    if (const std::size_t at = want.find("PORT"); at != std::string::npos) {
      want.replace(at, 4, std::to_string(server.Port()));
    }
    EXPECT_EQ(LoginText(*client), want);
    EXPECT_EQ(server.Requests().size(), 10U);
  }
}

TEST(HomeserverClientTest, RedirectOnlyToHttpAndHttps) {
  LoopbackServer server(
      {Redirect(302, "ftp://127.0.0.1/file"), Redirect(302, "file:///etc/passwd")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  EXPECT_EQ(LoginText(*client),
            "request error: Post \"ftp://127.0.0.1/file\": Protocol \"ftp\" not supported or "
            "disabled in libcurl");
  EXPECT_EQ(LoginText(*client),
            "request error: Post \"file:///etc/passwd\": Protocol \"file\" not supported or "
            "disabled in libcurl");
}

TEST(HomeserverClientTest, RedirectToAnEscapeOfAControlByteIsShownAsItCame) {
  LoopbackServer server({Redirect(302, "//%7F")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  EXPECT_EQ(LoginText(*client),
            "request error: Post \"//%7F\": URL using bad/illegal format or missing URL");
}

TEST(HomeserverClientTest, HttpProxyCarriesPlainRequests) {
  LoopbackServer proxy({kLoggedIn});
  http::HttpEnvironment environment;
  environment.httpProxy = proxy.Url();
  // The proxy does the name lookup, so the host need not resolve here.
  auto client = Client("http://homeserver.invalid:8008", environment);
  ASSERT_TRUE(client);
  EXPECT_EQ(LoginText(*client), "ok");
  ASSERT_EQ(proxy.Requests().size(), 1U);
  EXPECT_EQ(proxy.Requests()[0].requestLine,
            "POST http://homeserver.invalid:8008/_matrix/client/r0/login HTTP/1.1");
}

TEST(HomeserverClientTest, NoProxyHostsAreReachedDirectly) {
  LoopbackServer proxy;
  LoopbackServer server({kLoggedIn});
  http::HttpEnvironment environment;
  environment.httpProxy = proxy.Url();
  environment.noProxy = "example.org,127.0.0.1";
  auto client = Client(server.Url(), environment);
  ASSERT_TRUE(client);
  EXPECT_EQ(LoginText(*client), "ok");
  EXPECT_EQ(server.Requests().size(), 1U);
  EXPECT_EQ(proxy.Connections(), 0);
}

TEST(HomeserverClientTest, HttpsGoesThroughTheHttpsProxyOnly) {
  LoopbackServer httpProxy;
  Answer refuse;
  refuse.head = "HTTP/1.1 403 Forbidden";
  LoopbackServer httpsProxy({refuse});
  http::HttpEnvironment environment;
  environment.httpProxy = httpProxy.Url();
  environment.httpsProxy = httpsProxy.Url();
  auto client = Client("https://bot:pw@homeserver.invalid", environment);
  ASSERT_TRUE(client);
  EXPECT_EQ(LoginText(*client),
            "request error: Post \"https://bot:***@homeserver.invalid/_matrix/client/r0/login\": "
            "CONNECT tunnel failed, response 403");
  ASSERT_EQ(httpsProxy.Requests().size(), 1U);
  EXPECT_EQ(httpsProxy.Requests()[0].requestLine, "CONNECT homeserver.invalid:443 HTTP/1.1");
  // The server's credentials are for the server, not for the proxy.
  EXPECT_FALSE(httpsProxy.Requests()[0].HasHeader("Authorization"));
  EXPECT_EQ(httpProxy.Connections(), 0);
}

TEST(HomeserverClientTest, TransactionIdsCountFromOneAfterTheWallClock) {
  LoopbackServer server({JsonAnswer("HTTP/1.1 200 OK", "{}"), JsonAnswer("HTTP/1.1 200 OK", "{}")});
  auto client = Client(server.Url());
  ASSERT_TRUE(client);
  const auto now = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const long long before = now();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(SendText(*client), "ok");
  }
  const long long after = now();

  const std::vector<RecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2U);
  const std::regex sendTarget(
      "/_matrix/client/r0/rooms/%21abc:localhost/send/m\\.room\\.message/"
      "vertretungsbot_([0-9]+)_([0-9]+)");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string target = requests[i].Target();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(target, match, sendTarget)) << target;
    const long long stamp = std::stoll(match[1].str());
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(match[2].str(), std::to_string(i + 1));
  }
}

}  // namespace
}  // namespace vertretungsbot::matrix
