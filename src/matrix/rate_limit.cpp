#include "matrix/rate_limit.hpp"

#include <algorithm>

namespace vertretungsbot::matrix {
namespace {

constexpr long kTooManyRequests = 429;
constexpr std::string_view kLimitExceeded = "M_LIMIT_EXCEEDED";

// "30 s": a bound, which the configuration of a run gives in whole seconds
// or, for tests, in milliseconds.
std::string ShownBound(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) {
    return std::to_string(bound.count() / 1000) + " s";
  }
  return ShownSeconds(bound);
}

std::string ShownBounds(const RateLimitBounds& bounds) {
  std::string shown = "at most " + ShownBound(bounds.perWait) + " a wait and " +
                      ShownBound(bounds.perClient) + " in a run";
  if (bounds.grows) {
    shown += " plus " + ShownBound(bounds.perEvent) + " for each event it sends, up to " +
             ShownBound(bounds.ceiling);
  }
  return shown;
}

}  // namespace

bool IsRateLimited(const RequestFailure& failure) {
  return failure.kind == RequestFailure::Kind::kStatus && failure.statusCode == kTooManyRequests &&
         (!failure.matrixError || failure.matrixError->errcode == kLimitExceeded);
}

std::chrono::milliseconds RequestedWait(const RequestFailure& failure) {
  return failure.retryAfter.value_or(kUnstatedRateLimitWait);
}

std::chrono::milliseconds RunBound(const RateLimitBounds& bounds, int events) {
  if (!bounds.grows) {
    return bounds.perClient;
  }
  return std::max(bounds.perClient,
                  std::min(bounds.perClient + bounds.perEvent * events, bounds.ceiling));
}

RetryDecision DecideRetry(const RequestFailure& failure, std::chrono::milliseconds waited,
                          const RateLimitBounds& bounds, int events) {
  if (!IsRateLimited(failure)) {
    return {};
  }
  const std::chrono::milliseconds wait = RequestedWait(failure);
  if (wait > bounds.perWait || wait > RunBound(bounds, events) - waited) {
    return {RetryDecision::Kind::kGiveUp, wait};
  }
  return {RetryDecision::Kind::kWaitAndSend, wait};
}

std::string ShownSeconds(std::chrono::milliseconds wait) {
  const long long tenths = (wait.count() + 99) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

std::string FirstWaitLine(const RequestFailure& failure, std::chrono::milliseconds wait,
                          const RateLimitBounds& bounds) {
  return "rate limited: waiting " + ShownSeconds(wait) + " to send " + failure.method + " " +
         failure.path + " again (" + ShownBounds(bounds) + ")";
}

std::string GiveUpLine(std::chrono::milliseconds wait, std::chrono::milliseconds waited,
                       const RateLimitBounds& bounds) {
  return "rate limited: not waiting " + ShownSeconds(wait) + " more (" + ShownBounds(bounds) +
         ", " + ShownSeconds(waited) + " waited)";
}

}  // namespace vertretungsbot::matrix
