#pragma once

#include <string>
#include <string_view>

namespace vertretungsbot::http {

struct StatusLine {
  long code = 0;                  // 0 when no digit follows the version
  std::string_view reasonPhrase;  // "" when the server sent none
};

// Reads a status line without its line end: "HTTP/1.1 502 Bad Gateway" gives
// 502 and "Bad Gateway", HTTP/2's "HTTP/2 502 " gives 502 and no phrase.
// Blanks before the code are skipped as the HTTP client skips them; at most
// three digits make the code, and the phrase is what follows one blank after
// them, kept as it is.
StatusLine ParseStatusLine(std::string_view line);

// The value of a Location header line, as the HTTP client takes it: from the
// first byte after "Location:" and any white space, up to a CR or LF, with
// white space at its end removed. "" for an empty value or another header.
std::string_view LocationValue(std::string_view headerLine);

// What the header lines of one exchange say, read one line at a time as the
// HTTP client hands them over (line end included): interim 1xx answers, the
// final answer's head and any trailers after its body.
struct ResponseHead {
  long statusCode = 0;  // of the latest status line
  std::string reasonPhrase;
  bool complete = false;     // the head of an answer other than 1xx has ended
  bool hasLocation = false;  // the latest Location line of the latest answer names a target
  // The target of the redirect, as the HTTP client picks it: the first
  // non-empty Location value in the head of a 3xx answer; "" for none.
  std::string location;
  // The value of the latest Retry-After line of the latest answer's head, as
  // sent; "" for none.
  std::string retryAfter;

  void Read(std::string_view headerLine);

 private:
  bool finalHeadEnded_ = false;  // trailers follow; they name no redirect
};

}  // namespace vertretungsbot::http
