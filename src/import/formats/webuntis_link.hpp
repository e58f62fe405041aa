#pragma once

#include <string>
#include <string_view>

#include "common/result.hpp"

// The public substitution monitor of a school's WebUntis, from the link its
// screens open: https://SERVER/WebUntis/monitor?school=SCHOOL&monitorType=subst&format=LIST
namespace vertretungsbot::import {

struct MonitorLink {
  std::string base;         // scheme, host, port and path up to "/WebUntis", escapes as written
  std::string school;       // decoded ("+" a blank); empty when the link names none
  std::string format;       // the list's name, decoded
  std::string settingsUrl;  // base + "/monitor/substitution/format" and the school
  std::string dataUrl;      // base + "/monitor/substitution/data" and the school

  bool operator==(const MonitorLink&) const = default;
};

// Splits a monitor link. The path must end in ".../WebUntis/monitor" (any
// case, a final "/" allowed), its query must name the list (`format`) and,
// when it has a `monitorType`, that of the substitution monitor ("subst");
// `school` may be missing on a school's own server, and the request URLs then
// have no query. Fails for a link with user information (the feed needs no
// account; the password is never shown) and for anything else that is no
// such link, saying what a monitor link looks like.
Result<MonitorLink> ParseMonitorLink(std::string_view link);

}  // namespace vertretungsbot::import
