/*
 * Builds the JSON bodies of the two requests to a substitution monitor. The first names only the
 * list and the school; the second sends the settings payload from the first answer back, with the
 * request's own members in place of any of the same name. Both go through json::ObjectWriter, and
 * the payload's values are turned into text again one by one.
 */
#include "import/formats/webuntis_request.hpp"

#include <cstdio>

#include "json/writer.hpp"

namespace vertretungsbot::import {
namespace {

// Must list the names DataRequestBody writes itself. A name missing here would stand twice in the
// body when the settings hold it too.
constexpr std::string_view kOwnMembers[] = {"formatName", "schoolName", "date", "dateOffset"};

// A decoded value as compact JSON again. The reader keeps each number's
// literal, so the server gets back what it sent.
void AppendValue(std::string& out, const json::Value& value) {
  // Arrays and objects recurse, so nesting comes back in the same order. Numbers are copied as
  // text, without a conversion that could change them: 1.0 stays 1.0 and does not become 1.
  switch (value.kind) {
    case json::Kind::kNull:
      out += "null";
      break;
    case json::Kind::kBool:
      out += value.boolean ? "true" : "false";
      break;
    case json::Kind::kNumber:
      out += value.text;
      break;
    case json::Kind::kString:
      json::AppendQuoted(out, value.text);
      break;
    case json::Kind::kArray: {
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) {
          out += ',';
        }
        AppendValue(out, value.items[i]);
      }
      out += ']';
      break;
    }
    case json::Kind::kObject: {
      out += '{';
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        if (i > 0) {
          out += ',';
        }
        json::AppendQuoted(out, value.members[i].key);
        out += ':';
        AppendValue(out, value.members[i].value);
      }
      out += '}';
      break;
    }
  }
}

bool IsOwnMember(std::string_view key) {
  for (const std::string_view own : kOwnMembers) {
    if (key == own) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string SettingsRequestBody(std::string_view format, std::string_view school) {
  return json::ObjectWriter().String("formatName", format).String("schoolName", school).Finish();
}

std::string DataRequestBody(const json::Value& settings, std::string_view format,
                            std::string_view school, std::chrono::year_month_day date) {
  json::ObjectWriter body;
  for (const json::Member& member : settings.members) {
    if (!IsOwnMember(member.key)) {
      std::string value;
      AppendValue(value, member.value);
      body.Raw(member.key, value);
    }
  }
  // Month and day are padded to two digits, so 9 January 2027 gives 20270109. Sixteen bytes hold
  // the longest text these types can give.
  char number[16];
  std::snprintf(number, sizeof number, "%04d%02u%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  // The own members come after the settings. The date goes in raw because it must be a JSON
  // number, without quotation marks.
  return body.String("formatName", format)
      .String("schoolName", school)
      .Raw("date", number)
      .Raw("dateOffset", "0")
      .Finish();
}

}  // namespace vertretungsbot::import
