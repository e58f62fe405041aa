#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "matrix/request_failure.hpp"

namespace vertretungsbot::matrix {

// A request that the homeserver refuses for its rate limit (429
// M_LIMIT_EXCEEDED) is waited out and sent again as it was, a send with its
// transaction ID, so that the homeserver posts it once whichever attempt it
// takes. The waits are bounded, so that a run ends before its timer starts
// the next.

// The bounds of the waiting: of a single wait and of all waits of a client.
//
// A run into class rooms sends an event per room and more (parts,
// redactions), and a homeserver's default limit lets a burst of about ten
// through and then one every 5 s: forty rooms need about 150 s of waiting,
// more than perClient. With `grows` set, the bound of all waits is perClient
// and perEvent for each event (message or redaction) the client has begun
// to send, the rate at which such a limit lets events through, so that
// whatever a run sends has its share; it never passes `ceiling`, so that a
// run still ends well within the 10 minutes of its timer.
struct RateLimitBounds {
  std::chrono::milliseconds perWait{30'000};
  std::chrono::milliseconds perClient{120'000};
  std::chrono::milliseconds perEvent{5'000};
  std::chrono::milliseconds ceiling{480'000};
  bool grows = false;
};

// The bound of all waits of a client that has begun to send `events` events:
// perClient, or with `grows` perClient and perEvent for each, at most
// ceiling (and never below perClient).
std::chrono::milliseconds RunBound(const RateLimitBounds& bounds, int events);

// The wait after a 429 that states none, neither as "retry_after_ms" nor as
// a Retry-After header: about what homeservers ask for with their default
// limits.
inline constexpr std::chrono::milliseconds kUnstatedRateLimitWait{5'000};

// Whether `failure` is the homeserver's rate limit: status 429 with the
// errcode M_LIMIT_EXCEEDED, or with no Matrix error at all (the page of a
// reverse proxy that limits the rate in front of it). A 429 with another
// errcode is an answer of its own and fails as any other status does.
bool IsRateLimited(const RequestFailure& failure);

// The wait that a rate-limited answer asks for: its "retry_after_ms", else
// its Retry-After header's seconds, else kUnstatedRateLimitWait.
std::chrono::milliseconds RequestedWait(const RequestFailure& failure);

// What the client does with the failure of one attempt.
struct RetryDecision {
  enum class Kind {
    kFail,         // no rate limit: the failure is the request's
    kWaitAndSend,  // wait `wait`, then send the request again
    kGiveUp,       // a rate limit beyond the bounds: the failure is the request's
  };
  Kind kind = Kind::kFail;
  std::chrono::milliseconds wait{0};  // as asked for (kWaitAndSend, kGiveUp)
};

// The decision after `failure`, when the client's earlier waits took
// `waited` and it has begun to send `events` events: a wait longer than
// `bounds.perWait`, or one that would take the waits past RunBound, is not
// waited.
RetryDecision DecideRetry(const RequestFailure& failure, std::chrono::milliseconds waited,
                          const RateLimitBounds& bounds, int events = 0);

// "4.8 s": a wait in seconds with one decimal, rounded up, so that no wait
// shows as "0.0 s".
std::string ShownSeconds(std::chrono::milliseconds wait);

// The line of the client's first wait: "rate limited: waiting 4.8 s to send
// POST /_matrix/client/r0/login again (at most 30 s a wait and 120 s in a
// run)"; with `grows`, "(at most 30 s a wait and 120 s in a run plus 5 s for
// each event it sends, up to 480 s)". Later waits of the client write none.
std::string FirstWaitLine(const RequestFailure& failure, std::chrono::milliseconds wait,
                          const RateLimitBounds& bounds);

// The line when a wait is beyond the bounds: "rate limited: not waiting 45.0 s
// more (at most 30 s a wait and 120 s in a run, 12.0 s waited)". The
// request's failure line follows it.
std::string GiveUpLine(std::chrono::milliseconds wait, std::chrono::milliseconds waited,
                       const RateLimitBounds& bounds);

// How a client waits, and where its lines go: the run's log, where a run
// mode sets it; nowhere by default.
struct RateLimitWaiting {
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: the thread sleeps
  std::function<void(std::string_view line)> note;       // empty: no line
};

}  // namespace vertretungsbot::matrix
