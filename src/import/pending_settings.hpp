#pragma once

// Stand-ins for the import settings' enums until the configuration declares
// them in config/import_settings.hpp; same names, same values.
namespace vertretungsbot::config {

enum class TextEncoding { kAuto, kUtf8, kWindows1252 };

enum class PlanField { kHour, kClass, kRepresentative, kTeacher, kSubject, kRoom, kNote, kIgnore };

}  // namespace vertretungsbot::config
