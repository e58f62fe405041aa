#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "json/reader.hpp"

// The bodies of the monitor's two requests, compact JSON.
namespace vertretungsbot::import {

// {"formatName":FORMAT,"schoolName":SCHOOL}: the list's settings.
std::string SettingsRequestBody(std::string_view format, std::string_view school);

// The data of one day: the members of the settings' payload as answered (in
// their order, numbers as written), then "formatName", "schoolName", "date"
// (YYYYMMDD, a number) and "dateOffset" 0, each replacing a member of that
// name among the settings.
std::string DataRequestBody(const json::Value& settings, std::string_view format,
                            std::string_view school, std::chrono::year_month_day date);

}  // namespace vertretungsbot::import
