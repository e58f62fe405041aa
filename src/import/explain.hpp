#pragma once

#include <string>

#include "import/prepare_import.hpp"

namespace vertretungsbot::import {

// What an import sees, for the one who sets it up: the files read, the dates
// found, for monitor pages each column and the field it maps to, and the
// entries each of the two days would get, as the plan files would hold them.
std::string ExplainText(const PreparedImport& prepared);

}  // namespace vertretungsbot::import
