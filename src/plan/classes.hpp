#pragma once

#include <span>
#include <string>
#include <string_view>

#include "plan/representation.hpp"

namespace vertretungsbot::plan {

// Which entries concern a class room's classes. An entry's class field lists
// its classes separated by commas ("05A3, 05B3"); a class may stand in
// parentheses, as Untis writes a class whose lesson is dropped ("(05A3)").
// Names are compared without regard to ASCII case, blanks at either end and
// such parentheses.

// Whether `pattern`, a class name of the configuration, stands for the class
// `name`: the same name, or, for a pattern ending in "*", a name that begins
// with the rest ("Q1*" stands for Q1A and Q1, "*" for every class). An empty
// name is no class.
bool ClassMatches(std::string_view pattern, std::string_view name);

// Whether the class field `classField` names a class that one of `patterns`
// stands for.
bool NamesOneOf(std::string_view classField, std::span<const std::string> patterns);

// The entries of `day` whose class field names one of `patterns`, in order.
Day EntriesOfClasses(const Day& day, std::span<const std::string> patterns);

}  // namespace vertretungsbot::plan
