#pragma once

#include <string_view>
#include <vector>

#include "plan/representation.hpp"

namespace vertretungsbot::import {

// The class an entry is sorted by: the first of a list ("08C2, 08F3" gives
// "08C2").
std::string_view FirstClass(std::string_view classes);

// Drops every entry identical to an earlier one, then orders the rest by
// class (natural order, entries without class last), then by hour (natural
// order), keeping the export's order among equals.
void OrderPlan(std::vector<plan::Representation>& entries);

}  // namespace vertretungsbot::import
