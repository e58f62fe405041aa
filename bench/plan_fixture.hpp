#pragma once

#include <cstddef>
#include <string>

#include "plan/representation.hpp"

namespace vertretungsbot::bench {

// `count` plan entries of the kind a school's export produces: German values
// with umlauts and dashes, every fourth note with inline markup, some fields
// empty.
plan::Day MakeDay(std::size_t count);

// The plan argument for `day`: standard Base64 of its JSON array.
std::string EncodePlanArgument(const plan::Day& day);

}  // namespace vertretungsbot::bench
