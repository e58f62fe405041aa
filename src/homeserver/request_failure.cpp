/*
 * Describes failed requests in one line of text. A cause comes first, for failures without a
 * usable answer; then the homeserver's own error code and message; and last the plain HTTP status.
 */
#include "homeserver/request_failure.hpp"

namespace vertretungsbot::homeserver {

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

RequestFailure RequestError(std::string_view method, std::string_view path,
                            std::string_view shownUrl, std::string_view reason) {
  std::string verb(method);
  // Starts at 1 to keep the first letter: "POST" is shown as "Post". Only ASCII capitals change.
  for (std::size_t i = 1; i < verb.size(); ++i) {
    if (verb[i] >= 'A' && verb[i] <= 'Z') {
      verb[i] = static_cast<char>(verb[i] - 'A' + 'a');
    }
  }
  RequestFailure failure;
  failure.message = "request error";
  failure.cause = verb + " \"" + std::string(shownUrl) + "\": " + std::string(reason);
  failure.method = std::string(method);
  failure.path = std::string(path);
  return failure;
}

}  // namespace vertretungsbot::homeserver
