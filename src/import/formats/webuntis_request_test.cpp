/*
 * Compares the bodies of both monitor requests with exact strings, so the order of members, the
 * escaping and the form of numbers are all fixed. The settings for the data request are parsed
 * from text by json::Parse, as a real answer would be.
 */
#include "import/formats/webuntis_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/reader.hpp"

namespace vertretungsbot::import {
namespace {

using namespace std::chrono_literals;

TEST(WebUntisRequest, SettingsBodyNamesListAndSchool) {
  EXPECT_EQ(SettingsRequestBody("Web-Schüler-heute", "afs engen"),
            "{\"formatName\":\"Web-Schüler-heute\",\"schoolName\":\"afs engen\"}");
  // Quotation marks and angle brackets in a list's name are escaped, and an empty school is still
  // written as a member.
  EXPECT_EQ(SettingsRequestBody("A \"B\" <C>", ""),
            "{\"formatName\":\"A \\\"B\\\" \\u003cC\\u003e\",\"schoolName\":\"\"}");
}

// The settings go back as answered, numbers and nesting as written; the
// request's own members replace any of the same name.
TEST(WebUntisRequest, DataBodyRepeatsTheSettingsAndAddsTheDay) {
  // The settings hold three of the request's own names with old values, and a null after them that
  // must survive.
  const auto settings = json::Parse(
      R"({"groupBy": 1, "showHour": true, "showTime": false, "numberOfDays": 1.0,)"
      R"( "departmentIds": [3, 7], "colors": {"bg": "#fff"}, "showSubstitutionFrom": "1200",)"
      R"( "formatName": "old", "date": 20200101, "dateOffset": 2, "x": null})");
  ASSERT_TRUE(settings.has_value());
  EXPECT_EQ(
      DataRequestBody(*settings, "Heute", "afs engen", 2026y / 12 / 1),
      "{\"groupBy\":1,\"showHour\":true,\"showTime\":false,\"numberOfDays\":1.0,"
      "\"departmentIds\":[3,7],\"colors\":{\"bg\":\"#fff\"},\"showSubstitutionFrom\":\"1200\","
      "\"x\":null,\"formatName\":\"Heute\",\"schoolName\":\"afs engen\",\"date\":20261201,"
      "\"dateOffset\":0}");
  // A default value is not an object, so the kind is set by hand. The body then holds the own
  // members alone.
  json::Value empty;
  empty.kind = json::Kind::kObject;
  EXPECT_EQ(DataRequestBody(empty, "L", "s", 2027y / 1 / 9),
            "{\"formatName\":\"L\",\"schoolName\":\"s\",\"date\":20270109,\"dateOffset\":0}");
}

}  // namespace
}  // namespace vertretungsbot::import
