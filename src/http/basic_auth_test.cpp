/*
 * Compares whole header values for user information with and without password, escapes or content.
 */
#include "http/basic_auth.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::http {
namespace {

TEST(BasicAuthTest, EncodesTheDecodedNameAndPassword) {
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  // "a%40b:p%3Aw:x" splits at the first literal colon, so what gets encoded is "a@b:p:w:x"; empty
  // input still encodes a lone ":".
  const Case cases[] = {
      {"name and password", "user:pass", "Basic dXNlcjpwYXNz"},
      {"name only", "user", "Basic dXNlcjo="},
      {"empty", "", "Basic Og=="},
      {"escapes undone, second colon in password", "a%40b:p%3Aw:x", "Basic YUBiOnA6dzp4"},
      {"UTF-8", "%C3%BC:1", "Basic w7w6MQ=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BasicAuthorization(c.input), c.want);
  }
}

}  // namespace
}  // namespace vertretungsbot::http
