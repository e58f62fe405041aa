#include "matrix/request_failure.hpp"

#include "common/ascii.hpp"

namespace vertretungsbot::matrix {

std::string RequestFailure::Text() const {
  if (cause) {
    return message + ": " + *cause;
  }
  if (matrixError) {
    return "failed to " + method + " " + path + ": " + matrixError->errcode + " (HTTP " +
           std::to_string(statusCode) + "): " + matrixError->error;
  }
  return "failed to " + method + " " + path + ": " + statusText;
}

RequestFailure RequestError(RequestFailure::Kind kind, std::string_view method,
                            std::string_view path, std::string_view shownUrl,
                            std::string_view reason, RequestFailure::Obstacle obstacle) {
  // "Post", "Put": the first letter as sent, the rest in lower case.
  const std::string verb = std::string(method.substr(0, 1)) + AsciiLowered(method.substr(1));
  RequestFailure failure;
  failure.kind = kind;
  failure.obstacle = obstacle;
  failure.message = "request error";
  failure.cause = verb + " \"" + std::string(shownUrl) + "\": " + std::string(reason);
  failure.method = std::string(method);
  failure.path = std::string(path);
  return failure;
}

RequestFailure TransportFailed(const http::TransportFailure& failure, std::string_view method,
                               std::string_view path, std::string_view shownUrl) {
  using Kind = http::TransportFailure::Kind;
  if (failure.kind == Kind::kBodyBrokeOff) {
    RequestFailure broken;
    // The answer came: nothing stood in its way that --check would name.
    broken.kind = RequestFailure::Kind::kUndecodable;
    broken.message = "failed to read response body";
    broken.cause = failure.reason;
    broken.method = std::string(method);
    broken.path = std::string(path);
    return broken;
  }
  return RequestError(failure.kind == Kind::kNotSent ? RequestFailure::Kind::kRefused
                                                     : RequestFailure::Kind::kNoAnswer,
                      method, path, shownUrl, failure.reason, failure.obstacle);
}

}  // namespace vertretungsbot::matrix
