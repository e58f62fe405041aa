#include "http/shown_url.hpp"

#include <gtest/gtest.h>

namespace vertretungsbot::http {
namespace {

TEST(ShownUrlTest, HidePasswordCoversAnyAbsoluteUrl) {
  EXPECT_EQ(HidePassword("http://a:b@other.example:1/x?y=@z"),
            "http://a:***@other.example:1/x?y=@z");
  EXPECT_EQ(HidePassword("http://a@other.example/x"), "http://a@other.example/x");
  EXPECT_EQ(HidePassword("http://other.example/x:y@z"), "http://other.example/x:y@z");
  EXPECT_EQ(HidePassword("https://u:p@h"), "https://u:***@h");
  EXPECT_EQ(HidePassword("//u:p@h/x"), "//u:***@h/x");
  // A port or an IPv6 literal before a path with "@" is no password.
  EXPECT_EQ(HidePassword("http://h:8008/x:y@z"), "http://h:8008/x:y@z");
  EXPECT_EQ(HidePassword("http://[::1]/x@z"), "http://[::1]/x@z");
  EXPECT_EQ(HidePassword("/x://u:p@h"), "/x://u:p@h");
}

}  // namespace
}  // namespace vertretungsbot::http
