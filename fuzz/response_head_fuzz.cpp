// The head of an answer as the HTTP client hands it over, line by line, and
// the status text made of it: any line gives a code of at most three digits
// and a phrase that is the rest of that line; a well-formed status line comes
// back as it was sent; a Location target is a trimmed one-line value; and
// the status text starts with the code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/ascii.hpp"
#include "fuzz_check.hpp"
#include "http/response_head.hpp"
#include "http/status_text.hpp"

namespace http = vertretungsbot::http;

namespace {

bool IsHeaderSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsTrimmedLine(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos &&
         (value.empty() || (!IsHeaderSpace(value.front()) && !IsHeaderSpace(value.back())));
}

// Whether `part` lies inside `whole`: views the parser hands out point into its input.
bool IsPartOf(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void CheckStatusText(long code, std::string_view phrase) {
  const std::string text = http::StatusText(code, phrase);
  const std::string digits = std::to_string(code);
  FUZZ_CHECK(text.rfind(digits, 0) == 0);
  const std::string_view shown = phrase.empty() ? http::StandardReasonPhrase(code) : phrase;
  FUZZ_CHECK(text == (shown.empty() ? digits : digits + " " + std::string(shown)));
}

void CheckLine(std::string_view line) {
  const http::StatusLine status = http::ParseStatusLine(line);
  FUZZ_CHECK(status.code >= 0 && status.code <= 999);
  FUZZ_CHECK(IsPartOf(status.reasonPhrase, line));
  if (!status.reasonPhrase.empty()) {
    // The phrase runs to the end of the line, after a blank that follows the code.
    FUZZ_CHECK(status.reasonPhrase.data() + status.reasonPhrase.size() ==
               line.data() + line.size());
    FUZZ_CHECK(status.reasonPhrase.data() > line.data() && status.reasonPhrase.data()[-1] == ' ');
  }
  CheckStatusText(status.code, status.reasonPhrase);

  const std::string_view location = http::LocationValue(line);
  FUZZ_CHECK(IsPartOf(location, line));
  FUZZ_CHECK(IsTrimmedLine(location));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The input as header lines, each handed over with its LF.
  http::ResponseHead head;
  bool locationSinceStatus = false;
  std::size_t start = 0;
  while (start < input.size()) {
    const std::size_t end = input.find('\n', start);
    const std::string_view line = input.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start);
    start += line.size();
    CheckLine(line);

    const std::string locationBefore = head.location;
    head.Read(line);
    FUZZ_CHECK(head.statusCode >= 0 && head.statusCode <= 999);
    FUZZ_CHECK(!head.complete || head.statusCode >= 200);
    // Line ends never reach the phrase; a CR inside the line does.
    FUZZ_CHECK(head.reasonPhrase.find('\n') == std::string::npos);
    FUZZ_CHECK(head.reasonPhrase.empty() || head.reasonPhrase.back() != '\r');
    FUZZ_CHECK(IsTrimmedLine(head.location));
    // The first target stays; a new one comes only from a Location line.
    FUZZ_CHECK(locationBefore.empty() || head.location == locationBefore);
    if (head.location != locationBefore) {
      FUZZ_CHECK(head.location == http::LocationValue(line));
      FUZZ_CHECK(head.statusCode >= 300 && head.statusCode <= 399);
    }
    if (line.substr(0, 5) == "HTTP/") {
      locationSinceStatus = false;
      FUZZ_CHECK(!head.hasLocation && !head.complete);
    } else if (vertretungsbot::StartsWithIgnoringAsciiCase(line, "location:")) {
      locationSinceStatus = true;
    }
    FUZZ_CHECK(!head.hasLocation || locationSinceStatus);
  }

  // A well-formed status line with a code and a phrase made of the input.
  const long code = 100 + static_cast<long>((size > 0 ? data[0] : 0) * 7 % 900);
  std::string phrase;
  for (const char c : input.substr(size > 0 ? 1 : 0)) {
    if (c != '\r' && c != '\n') {
      phrase.push_back(c);
    }
  }
  const std::string sent = "HTTP/1.1 " + std::to_string(code) + " " + phrase;
  const http::StatusLine status = http::ParseStatusLine(sent);
  FUZZ_CHECK(status.code == code && status.reasonPhrase == phrase);
  FUZZ_CHECK(http::StatusText(code, phrase).substr(0, 3) == std::to_string(code));
  const http::StatusLine http2 = http::ParseStatusLine("HTTP/2 " + std::to_string(code) + " ");
  FUZZ_CHECK(http2.code == code && http2.reasonPhrase.empty());

  const std::string locationLine = "Location:" + phrase + "\r\n";
  http::ResponseHead answer;
  for (const std::string& line : {sent + "\r\n", locationLine, std::string("\r\n")}) {
    answer.Read(line);
  }
  FUZZ_CHECK(answer.statusCode == code && answer.reasonPhrase == phrase);
  FUZZ_CHECK(answer.complete == (code >= 200));
  const std::string_view value = http::LocationValue(locationLine);
  FUZZ_CHECK(answer.location == (code >= 300 && code <= 399 ? value : ""));
  return 0;
}
