#pragma once

#include <string_view>

namespace vertretungsbot::import {

// Compares as people count: runs of digits by their number ("5a" < "10a"),
// letters without regard to ASCII case, ties broken byte by byte so that
// the order is total. Negative, zero or positive.
int CompareNatural(std::string_view a, std::string_view b);

}  // namespace vertretungsbot::import
