#include "http/redirect.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::http {
namespace {

TEST(RedirectTest, SeeOtherFormsBecomeGetAndTemporaryFormsRepeat) {
  struct Case {
    long status;
    const char* method;
    const char* want;  // "METHOD body", "METHOD", or "stop"
  };
  const Case cases[] = {
      {301, "POST", "GET"},     {302, "PUT", "GET"},        {303, "POST", "GET"},
      {307, "PUT", "PUT body"}, {308, "POST", "POST body"}, {300, "POST", "stop"},
      {304, "PUT", "stop"},     {305, "POST", "stop"},      {200, "POST", "stop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.method);
    const std::optional<RedirectStep> step = FollowRedirect(c.status, c.method);
    EXPECT_EQ(step ? step->method + (step->keepsBody ? " body" : "") : "stop", c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::http
