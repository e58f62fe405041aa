#pragma once

#include <string_view>

#include "common/result.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::plan {

// Decodes one plan argument: Base64 text of a JSON array of entries. Fails
// with "illegal base64 data at input byte N", a JSON syntax error, or the
// first type mismatch of the document. "-" is the caller's business.
Result<Day> Base64DecodeAndUnmarshal(std::string_view base64Encoded);

// The field that an entry's member named `key` fills: the field whose key it
// is exactly, else the one it equals under simple case folding ("HOUR"), else
// nullptr (the member is ignored).
const RepresentationField* FieldFor(std::string_view key);

// The two plan arguments of a run, as they stand on the command line. They
// stay texts until they are needed: a heavy day decodes them a second time
// rather than hold its entries beside the message built from them.
struct PlanArguments {
  std::string_view today;
  std::string_view nextDay;
};

// Both days' entries.
struct DecodedPlan {
  Day todayRepresentation;
  Day nextDayRepresentation;
};

// One plan argument as a day's entries: "-" is a day without entries, any
// other text is decoded. Fails with Base64DecodeAndUnmarshal's error.
Result<Day> DecodeDay(std::string_view argument);

// Both arguments, today's first. Fails with the first failed day's error,
// so that a run with both malformed reports today's.
Result<DecodedPlan> DecodePlan(const PlanArguments& arguments);

}  // namespace vertretungsbot::plan
