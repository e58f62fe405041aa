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

}  // namespace vertretungsbot::matrix
