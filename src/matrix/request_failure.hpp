#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "http/obstacle.hpp"
#include "http/transport_failure.hpp"

namespace vertretungsbot::matrix {

// The Matrix standard error body of an error response.
struct MatrixError {
  std::string errcode;
  std::string error;  // empty when the member is missing or no string
};

// The failure of one exchange with the homeserver. The parts stay apart so
// that callers and tests can look at them; Text() is what the log shows.
struct RequestFailure {
  // What went wrong, for the callers that choose by it (Text() does not).
  enum class Kind {
    kNoAnswer,     // no answer arrived: connection, TLS, proxy, time-out, redirects
    kStatus,       // an answer with an error status (not 2xx)
    kUndecodable,  // an answer whose body broke off, or a 2xx one that is not the record asked for
    kRefused,      // not sent at all: the request could not be made from what it was given
  };
  std::string message;               // the step that failed; empty for an error status
  std::optional<std::string> cause;  // text of the underlying error
  std::string method;                // "POST", "PUT" as sent
  std::string path;                  // decoded, without query
  long statusCode = 0;               // 0 when no response arrived
  std::string statusText;            // "502 Bad Gateway"
  std::optional<MatrixError> matrixError;
  // The wait an error answer asked for before the request is sent again:
  // its body's "retry_after_ms", else its Retry-After header in seconds.
  std::optional<std::chrono::milliseconds> retryAfter = std::nullopt;
  Kind kind = Kind::kNoAnswer;
  // What stood in the way of a request that got no answer or was not sent.
  using Obstacle = http::Obstacle;
  Obstacle obstacle = Obstacle::kUnnamed;

  std::string Text() const;
};

// The failure of an exchange that got no response, of kind `kind` (kNoAnswer
// or kRefused) and with its `obstacle`: the message "request error" and the cause 'Post "URL":
// REASON', the method with only its first letter upper case, `shownUrl` with
// any password already hidden.
RequestFailure RequestError(RequestFailure::Kind kind, std::string_view method,
                            std::string_view path, std::string_view shownUrl,
                            std::string_view reason,
                            RequestFailure::Obstacle obstacle = RequestFailure::Obstacle::kUnnamed);

// The failure of an exchange that the transport reported: no response or not
// sent as RequestError gives it, a body that broke off as "failed to read
// response body" with the transport's reason; `method` and `path` as the
// caller gave them, `shownUrl` the latest request's with any password hidden.
RequestFailure TransportFailed(const http::TransportFailure& failure, std::string_view method,
                               std::string_view path, std::string_view shownUrl);

}  // namespace vertretungsbot::matrix
