#include "http/response_head.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vertretungsbot::http {
namespace {

TEST(ResponseHeadTest, StatusLineGivesCodeAndPhrase) {
  struct Case {
    const char* name;
    std::string_view line;
    long code;
    std::string_view phrase;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"HTTP/1.0", "HTTP/1.0 200 OK", 200, "OK"},
      {"HTTP/1.1", "HTTP/1.1 502 Bad Gateway", 502, "Bad Gateway"},
      {"HTTP/2 without phrase", "HTTP/2 502 ", 502, ""},
      {"HTTP/2 without blank", "HTTP/2 200", 200, ""},
      {"several blanks before the code", "HTTP/1.1   404 Not Found", 404, "Not Found"},
      {"phrase with blanks kept whole", "HTTP/1.1 504  Zeit  abgelaufen ", 504,
       " Zeit  abgelaufen "},
      {"missing code", "HTTP/1.1 ", 0, ""},
      {"no blank at all", "HTTP/1.1", 0, ""},
      {"letters for a code", "HTTP/1.1 OK 200", 0, ""},
      {"four digits: three count, no phrase", "HTTP/1.1 3070 X", 307, ""},
      {"two digits", "HTTP/1.1 30 X", 30, "X"},
      {"letter right after the code", "HTTP/1.1 307X", 307, ""},
      {"tab is no blank", "HTTP/1.1\t200 OK", 0, ""},
      {"CR inside the phrase kept", "HTTP/1.1 502 Bad\rGateway", 502, "Bad\rGateway"},
      {"NUL inside the phrase kept", "HTTP/1.1 200 O\0K"sv, 200, "O\0K"sv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatusLine status = ParseStatusLine(c.line);
    EXPECT_EQ(status.code, c.code);
    EXPECT_EQ(status.reasonPhrase, c.phrase);
  }
}

TEST(ResponseHeadTest, LocationValueIsTrimmedAndEndsAtALineBreak) {
  struct Case {
    const char* name;
    std::string_view line;
    std::string_view want;
  };
  const Case cases[] = {
      {"usual", "Location: /moved\r\n", "/moved"},
      {"no blank after the colon", "Location:/moved", "/moved"},
      {"any case", "lOcAtIoN: /moved\n", "/moved"},
      {"white space around", "Location:\t \v\f/a b \t\r\n", "/a b"},
      {"ends at a CR", "Location: /a\rb\r\n", "/a"},
      {"CR before the value skipped", "Location: \r/x\r\n", "/x"},
      {"only white space", "Location: \v\f \r\n", ""},
      {"empty", "Location:", ""},
      {"blank before the colon", "Location : /x", ""},
      {"another header", "Content-Location: /x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LocationValue(c.line), c.want);
  }
}

TEST(ResponseHeadTest, HeadOfAnExchangeLineByLine) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    long code;
    std::string phrase;
    bool complete;
    bool hasLocation;
    std::string location;
  };
  const Case cases[] = {
      {"redirect",
       {"HTTP/1.1 307 Temporary Redirect\r\n", "Location: /a\r\n", "\r\n"},
       307,
       "Temporary Redirect",
       true,
       true,
       "/a"},
      {"LF line ends",
       {"HTTP/1.1 302 Found\n", "Location: /a\n", "\n"},
       302,
       "Found",
       true,
       true,
       "/a"},
      {"head not yet ended",
       {"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n"},
       200,
       "OK",
       false,
       false,
       ""},
      {"interim answer is not the end",
       {"HTTP/1.1 100 Continue\r\n", "\r\n"},
       100,
       "Continue",
       false,
       false,
       ""},
      {"final answer after an interim one",
       {"HTTP/1.1 100 Continue\r\n", "Location: /interim\r\n", "\r\n", "HTTP/2 502 \r\n", "\r\n"},
       502,
       "",
       true,
       false,
       ""},
      {"first non-empty Location is the target, the last decides",
       {"HTTP/1.1 301 Moved\r\n", "Location:  \r\n", "Location: /first\r\n",
        "location: /second\r\n", "\r\n"},
       301,
       "Moved",
       true,
       true,
       "/first"},
      {"last Location empty",
       {"HTTP/1.1 308 X\r\n", "Location: /a\r\n", "Location: \t\r\n"},
       308,
       "X",
       false,
       false,
       "/a"},
      {"Location of white space only names nothing to go to",
       {"HTTP/1.1 307 X\r\n", "Location: \v\r\n", "\r\n"},
       307,
       "X",
       true,
       true,
       ""},
      {"Location outside 3xx is no target",
       {"HTTP/1.1 201 Created\r\n", "Location: /new\r\n", "\r\n"},
       201,
       "Created",
       true,
       true,
       ""},
      {"Location of 300 and 399 is",
       {"HTTP/1.1 399 X\r\n", "Location: /a\r\n", "\r\n"},
       399,
       "X",
       true,
       true,
       "/a"},
      {"trailer Location is no target",
       {"HTTP/1.1 307 X\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "Location: /t\r\n"},
       307,
       "X",
       true,
       true,
       ""},
      {"trailer status line starts over but names no target",
       {"HTTP/1.1 200 OK\r\n", "\r\n", "HTTP/1.1 307 X\r\n", "Location: /t\r\n"},
       307,
       "X",
       false,
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseHead head;
    for (const std::string& line : c.lines) {
      head.Read(line);
    }
    EXPECT_EQ(head.statusCode, c.code);
    EXPECT_EQ(head.reasonPhrase, c.phrase);
    EXPECT_EQ(head.complete, c.complete);
    EXPECT_EQ(head.hasLocation, c.hasLocation);
    EXPECT_EQ(head.location, c.location);
  }
}

}  // namespace
}  // namespace vertretungsbot::http
