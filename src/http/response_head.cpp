#include "http/response_head.hpp"

#include "common/ascii.hpp"

namespace vertretungsbot::http {
namespace {

constexpr std::string_view kLocationName = "location:";
constexpr std::string_view kRetryAfterName = "retry-after:";

// White space as the HTTP client trims it around a header value.
bool IsHeaderSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

StatusLine ParseStatusLine(std::string_view line) {
  StatusLine status;
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    return status;
  }
  std::string_view rest = line.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ') {
    rest.remove_prefix(1);
  }
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
    status.code = status.code * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits < rest.size() && rest[digits] == ' ') {
    status.reasonPhrase = rest.substr(digits + 1);
  }
  return status;
}

namespace {

// The value of a header line that starts with `name` (its colon included),
// trimmed as the HTTP client trims it.
std::string_view HeaderValue(std::string_view headerLine, std::string_view name) {
  std::string_view value = headerLine.substr(name.size());
  while (!value.empty() && IsHeaderSpace(value.front())) {
    value.remove_prefix(1);
  }
  value = value.substr(0, value.find_first_of("\r\n"));
  while (!value.empty() && IsHeaderSpace(value.back())) {
    value.remove_suffix(1);
  }
  return value;
}

}  // namespace

std::string_view LocationValue(std::string_view headerLine) {
  if (!StartsWithIgnoringAsciiCase(headerLine, kLocationName)) {
    return {};
  }
  return HeaderValue(headerLine, kLocationName);
}

void ResponseHead::Read(std::string_view headerLine) {
  std::string_view line = headerLine;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  if (line.substr(0, 5) == "HTTP/") {
    const StatusLine status = ParseStatusLine(line);
    statusCode = status.code;
    reasonPhrase = std::string(status.reasonPhrase);
    complete = false;
    hasLocation = false;
    retryAfter.clear();
  } else if (line.empty()) {
    // The end of an interim 1xx answer is not yet the response.
    complete = statusCode >= 200;
    finalHeadEnded_ = finalHeadEnded_ || complete;
  } else if (StartsWithIgnoringAsciiCase(line, kLocationName)) {
    // An empty Location names no target: the answer stands as it is.
    hasLocation = line.find_first_not_of(" \t", kLocationName.size()) != std::string_view::npos;
    if (!finalHeadEnded_ && location.empty() && statusCode >= 300 && statusCode <= 399) {
      location = std::string(LocationValue(headerLine));
    }
  } else if (!finalHeadEnded_ && StartsWithIgnoringAsciiCase(line, kRetryAfterName)) {
    retryAfter = std::string(HeaderValue(headerLine, kRetryAfterName));
  }
}

}  // namespace vertretungsbot::http
