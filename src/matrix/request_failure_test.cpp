#include "matrix/request_failure.hpp"

#include <gtest/gtest.h>

#include "http/status_text.hpp"

namespace vertretungsbot::matrix {
namespace {

const std::string kSendPath =
    "/_matrix/client/r0/rooms/!abc:localhost/send/m.room.message/vertretungsbot_1_1";

TEST(RequestFailureTest, TextTakesTheFirstFormThatApplies) {
  struct Case {
    const char* name;
    RequestFailure input;
    std::string want;
  };
  const Case cases[] = {
      {"cause",
       {"failed to read response body", "transfer closed", "POST", "/p", 200, "200 OK", {}},
       "failed to read response body: transfer closed"},
      {"cause before Matrix error",
       {"failed to unmarshal response body", "bad", "POST", "/p", 403, "403 Forbidden",
        MatrixError{"M_FORBIDDEN", "x"}},
       "failed to unmarshal response body: bad"},
      {"Matrix error",
       {"", std::nullopt, "POST", "/_matrix/client/r0/login", 403, "403 Forbidden",
        MatrixError{"M_FORBIDDEN", "Invalid username or password"}},
       "failed to POST /_matrix/client/r0/login: M_FORBIDDEN (HTTP 403): Invalid username or "
       "password"},
      {"Matrix error without text",
       {"", std::nullopt, "PUT", kSendPath, 400, "400 Bad Request", MatrixError{"M_UNKNOWN", ""}},
       "failed to PUT " + kSendPath + ": M_UNKNOWN (HTTP 400): "},
      {"status text",
       {"", std::nullopt, "PUT", kSendPath, 502, "502 Bad Gateway", std::nullopt},
       "failed to PUT " + kSendPath + ": 502 Bad Gateway"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.input.Text(), c.want);
  }
}

TEST(RequestFailureTest, RequestErrorNamesMethodUrlAndReason) {
  const RequestFailure post =
      RequestError(RequestFailure::Kind::kNoAnswer, "POST", "/_matrix/client/r0/login",
                   "https://127.0.0.1:1/_matrix/client/r0/login",
                   "Failed to connect to 127.0.0.1 port 1 after 0 ms: "
                   "Couldn't connect to server");
  EXPECT_EQ(post.Text(),
            "request error: Post \"https://127.0.0.1:1/_matrix/client/r0/login\": Failed to "
            "connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server");
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.statusCode, 0);
  EXPECT_EQ(post.kind, RequestFailure::Kind::kNoAnswer);

  // A request refused before sending reads the same.
  const RequestFailure put =
      RequestError(RequestFailure::Kind::kRefused, "PUT", "/p", "http://h/p", "r");
  EXPECT_EQ(put.Text(), "request error: Put \"http://h/p\": r");
  EXPECT_EQ(put.kind, RequestFailure::Kind::kRefused);
}

// What the transport reports becomes the client's failure: its kind, its
// reason in the text and its obstacle, with the request's method and path.
TEST(RequestFailureTest, TransportFailureKeepsItsReasonAndObstacle) {
  using Transport = http::TransportFailure;
  struct Case {
    const char* name;
    Transport failure;
    RequestFailure::Kind kind;
    const char* text;
    http::Obstacle obstacle;
  };
  const Case cases[] = {
      {"no response",
       {Transport::Kind::kNoResponse, "timed out", http::Obstacle::kTrustFile},
       RequestFailure::Kind::kNoAnswer,
       "request error: Post \"http://h/p\": timed out",
       http::Obstacle::kTrustFile},
      {"not sent",
       {Transport::Kind::kNotSent, "bad header", http::Obstacle::kHeaderValue},
       RequestFailure::Kind::kRefused,
       "request error: Post \"http://h/p\": bad header",
       http::Obstacle::kHeaderValue},
      {"body broke off",
       {Transport::Kind::kBodyBrokeOff, "cut", http::Obstacle::kUnnamed},
       RequestFailure::Kind::kUndecodable,
       "failed to read response body: cut",
       http::Obstacle::kUnnamed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RequestFailure failure = TransportFailed(c.failure, "POST", "/p", "http://h/p");
    EXPECT_EQ(failure.kind, c.kind);
    EXPECT_EQ(failure.Text(), c.text);
    EXPECT_EQ(failure.obstacle, c.obstacle);
    EXPECT_EQ(failure.method, "POST");
    EXPECT_EQ(failure.path, "/p");
    EXPECT_EQ(failure.statusCode, 0);
  }
}

TEST(RequestFailureTest, StatusTextPrefersThePhraseAsSent) {
  EXPECT_EQ(http::StatusText(502, "Bad Gateway"), "502 Bad Gateway");
  EXPECT_EQ(http::StatusText(502, "Gateway Kaputt"), "502 Gateway Kaputt");
  EXPECT_EQ(http::StatusText(502, ""), "502 Bad Gateway");
  EXPECT_EQ(http::StatusText(429, ""), "429 Too Many Requests");
  EXPECT_EQ(http::StatusText(599, ""), "599");
}

}  // namespace
}  // namespace vertretungsbot::matrix
