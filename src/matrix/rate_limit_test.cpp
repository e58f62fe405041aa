#include "matrix/rate_limit.hpp"

#include <gtest/gtest.h>

#include "matrix/responses.hpp"

namespace vertretungsbot::matrix {
namespace {

using std::chrono::milliseconds;
using Kind = RetryDecision::Kind;

RequestFailure Status(long code, std::optional<std::string> errcode,
                      std::optional<milliseconds> retryAfter = std::nullopt) {
  RequestFailure failure;
  failure.kind = RequestFailure::Kind::kStatus;
  failure.method = "PUT";
  failure.path = "/_matrix/client/r0/rooms/!r:x/send/m.room.message/t";
  failure.statusCode = code;
  if (errcode) {
    failure.matrixError = MatrixError{*errcode, "Too Many Requests"};
  }
  failure.retryAfter = retryAfter;
  return failure;
}

TEST(RateLimitTest, DecisionByAnswerAndBounds) {
  struct Case {
    const char* name;
    RequestFailure failure;
    milliseconds waited;
    Kind want;
    milliseconds wantWait;
  };
  const RateLimitBounds bounds{milliseconds(30'000), milliseconds(120'000)};
  const std::string limited = "M_LIMIT_EXCEEDED";
  RequestFailure noAnswer;
  noAnswer.statusCode = 429;  // no answer arrived: the kind says so, not the code
  const Case cases[] = {
      {"stated wait", Status(429, limited, milliseconds(4'803)), milliseconds(0),
       Kind::kWaitAndSend, milliseconds(4'803)},
      {"no wait stated", Status(429, limited), milliseconds(0), Kind::kWaitAndSend,
       kUnstatedRateLimitWait},
      {"a proxy's 429 page", Status(429, std::nullopt, milliseconds(2'000)), milliseconds(0),
       Kind::kWaitAndSend, milliseconds(2'000)},
      {"a wait of exactly the bound", Status(429, limited, milliseconds(30'000)),
       milliseconds(90'000), Kind::kWaitAndSend, milliseconds(30'000)},
      {"longer than a wait may be", Status(429, limited, milliseconds(30'001)), milliseconds(0),
       Kind::kGiveUp, milliseconds(30'001)},
      {"past the run's waiting", Status(429, limited, milliseconds(4'000)), milliseconds(117'000),
       Kind::kGiveUp, milliseconds(4'000)},
      {"a zero wait", Status(429, limited, milliseconds(0)), milliseconds(120'000),
       Kind::kWaitAndSend, milliseconds(0)},
      {"429 with another errcode", Status(429, std::string("M_FORBIDDEN")), milliseconds(0),
       Kind::kFail, milliseconds(0)},
      {"M_LIMIT_EXCEEDED with another status", Status(400, limited, milliseconds(10)),
       milliseconds(0), Kind::kFail, milliseconds(0)},
      {"503 with a Retry-After", Status(503, std::nullopt, milliseconds(1'000)), milliseconds(0),
       Kind::kFail, milliseconds(0)},
      {"no answer", noAnswer, milliseconds(0), Kind::kFail, milliseconds(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RetryDecision decision = DecideRetry(c.failure, c.waited, bounds);
    EXPECT_EQ(decision.kind, c.want);
    EXPECT_EQ(decision.wait, c.wantWait);
  }
}

// Into class rooms the run's bound grows with the events sent, 5 s each (the
// rate of a default limit), never past the ceiling; without `grows` it stays.
TEST(RateLimitTest, TheRunsBoundGrowsWithTheEventsSent) {
  RateLimitBounds bounds;
  EXPECT_EQ(RunBound(bounds, 41), milliseconds(120'000));
  bounds.grows = true;
  EXPECT_EQ(RunBound(bounds, 0), milliseconds(120'000));
  EXPECT_EQ(RunBound(bounds, 41), milliseconds(325'000));
  EXPECT_EQ(RunBound(bounds, 1'000), milliseconds(480'000));
  const RequestFailure limited = Status(429, "M_LIMIT_EXCEEDED", milliseconds(4'644));
  // Forty rooms behind a burst of ten: 31 waits of about 5 s.
  EXPECT_EQ(DecideRetry(limited, milliseconds(150'000), bounds, 41).kind, Kind::kWaitAndSend);
  EXPECT_EQ(DecideRetry(limited, milliseconds(150'000), bounds, 34).kind, Kind::kWaitAndSend);
  EXPECT_EQ(DecideRetry(limited, milliseconds(118'000), bounds, 0).kind, Kind::kGiveUp);
  EXPECT_EQ(DecideRetry(limited, milliseconds(476'000), bounds, 1'000).kind, Kind::kGiveUp);
  EXPECT_EQ(DecideRetry(Status(429, "M_LIMIT_EXCEEDED", milliseconds(30'001)), milliseconds(0),
                        bounds, 1'000)
                .kind,
            Kind::kGiveUp);
  EXPECT_EQ(GiveUpLine(milliseconds(4'644), milliseconds(476'000), bounds),
            "rate limited: not waiting 4.7 s more (at most 30 s a wait and 120 s in a run plus "
            "5 s for each event it sends, up to 480 s, 476.0 s waited)");
}

TEST(RateLimitTest, WaitFromBodyThenHeader) {
  struct Case {
    const char* name;
    std::string body;
    std::string header;
    std::optional<milliseconds> want;
  };
  const Case cases[] = {
      {"body", R"({"errcode":"M_LIMIT_EXCEEDED","retry_after_ms":4644})", "", milliseconds(4'644)},
      {"body before header", R"({"retry_after_ms":250})", "7", milliseconds(250)},
      {"header in seconds", R"({"errcode":"M_LIMIT_EXCEEDED"})", "7", milliseconds(7'000)},
      {"header of a proxy page", "<html>429</html>", "2", milliseconds(2'000)},
      {"a fraction in the body is no wait", R"({"retry_after_ms":2.5})", "", std::nullopt},
      {"a negative wait is none", R"({"retry_after_ms":-1})", "3", milliseconds(3'000)},
      {"a text is none", R"({"retry_after_ms":"100"})", "", std::nullopt},
      {"a date is none", "{}", "Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"huge is long", R"({"retry_after_ms":99999999999999999999})", "",
       milliseconds(999'999'999'999)},
      {"neither", "{}", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeRetryAfter(c.body, c.header), c.want);
  }
}

TEST(RateLimitTest, Lines) {
  const RateLimitBounds bounds{milliseconds(30'000), milliseconds(120'000)};
  EXPECT_EQ(FirstWaitLine(Status(429, "M_LIMIT_EXCEEDED"), milliseconds(4'803), bounds),
            "rate limited: waiting 4.9 s to send PUT "
            "/_matrix/client/r0/rooms/!r:x/send/m.room.message/t again (at most 30 s a wait and "
            "120 s in a run)");
  EXPECT_EQ(GiveUpLine(milliseconds(45'000), milliseconds(12'000), bounds),
            "rate limited: not waiting 45.0 s more (at most 30 s a wait and 120 s in a run, "
            "12.0 s waited)");
  EXPECT_EQ(GiveUpLine(milliseconds(50), milliseconds(0), {milliseconds(40), milliseconds(250)}),
            "rate limited: not waiting 0.1 s more (at most 0.1 s a wait and 0.3 s in a run, "
            "0.0 s waited)");
  EXPECT_EQ(ShownSeconds(milliseconds(1)), "0.1 s");
  EXPECT_EQ(ShownSeconds(milliseconds(120'000)), "120.0 s");
}

}  // namespace
}  // namespace vertretungsbot::matrix
