#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "http/http_environment.hpp"
#include "http/timeouts.hpp"
#include "http/transport_failure.hpp"

namespace vertretungsbot::http {

// The largest answer body read: a page of a hundred events of the largest
// size is about 7 MB, a school's plan export a few. More is cut off as a
// failure, so that an answer without end cannot take all memory.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 20;

// One request on the wire; redirects are the caller's business.
struct HopRequest {
  std::string method;                              // "POST", "PUT", "GET"
  std::string url;                                 // absolute, without user information
  std::optional<std::string_view> body;            // JSON, sent with its exact Content-Length
  std::string authorization;                       // the Authorization value; "" for none
  std::chrono::steady_clock::time_point deadline;  // of the whole exchange
};

struct HopResponse {
  std::optional<TransportFailure> failure;  // none: the whole response arrived
  long statusCode = 0;                      // of the final response, once its headers arrived
  std::string reasonPhrase;                 // as the server sent it, possibly empty
  bool hasLocation = false;
  std::string redirectUrl;  // Location resolved against the request URL; "" when unusable
  std::string retryAfter;   // the final answer's Retry-After value as sent; "" for none
  std::string body;
};

// The run's one libcurl handle: every request of a client goes through it, so
// that a connection the server keeps open serves the next request as well.
class CurlSession {
 public:
  // Fails with "failed to set up the HTTP client" when libcurl cannot make
  // its handles.
  static Result<std::unique_ptr<CurlSession>> Create(const Timeouts& timeouts,
                                                     HttpEnvironment environment,
                                                     std::string userAgent);
  ~CurlSession();
  CurlSession(const CurlSession&) = delete;
  CurlSession& operator=(const CurlSession&) = delete;

  // Sends one request and reads the whole response. Never fails as a call:
  // the outcome, failures included, is in the response.
  HopResponse Exchange(const HopRequest& request);

  // The limit of one whole exchange, redirects included.
  std::chrono::milliseconds ExchangeLimit() const;

  struct State;  // libcurl's handles and what the callbacks record

 private:
  explicit CurlSession(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vertretungsbot::http
