#pragma once

#include <string_view>
#include <vector>

#include "import/formats/reader.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::import {

// The class an entry is sorted by: the first of a list ("08C2, 08F3" gives
// "08C2"), without parentheses ("(05A3)" gives "05A3").
std::string_view FirstClass(std::string_view classes);

// One entry per lesson: a teacher view lists a substitution under the
// substitute's and under the absent teacher's group row, the latter perhaps
// with another type ("Absenz"). Drops each listing under the absent teacher
// where the same lesson (date, hour, class, representative, teacher, subject
// and room) is listed otherwise too; different lessons are never merged.
std::vector<const DatedEntry*> WithoutSecondListings(std::vector<const DatedEntry*> entries);

// Drops every entry identical to an earlier one, then orders the rest by
// class (natural order, entries without class last), then by hour (natural
// order), keeping the export's order among equals.
void OrderPlan(std::vector<plan::Representation>& entries);

}  // namespace vertretungsbot::import
