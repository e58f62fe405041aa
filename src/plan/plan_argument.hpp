#pragma once

#include <string_view>

#include "common/result.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::plan {

// Decodes one plan argument: Base64 text of a JSON array of entries. Fails
// with "illegal base64 data at input byte N", a JSON syntax error, or the
// first type mismatch of the document. "-" is the caller's business.
Result<Day> Base64DecodeAndUnmarshal(std::string_view base64Encoded);

// How a plan's two days are written: as the poster's command-line arguments
// (Base64 text of the entry JSON), or as the entry JSON itself, which is how
// the wrapper hands over its plan files when it posts in its own process.
// "-" is a day without entries in both.
enum class PlanForm { kBase64, kJson };

// The two plan arguments of a run, as they stand on the command line or in
// the wrapper's plan files. They stay texts until they are needed: a heavy
// day decodes them a second time rather than hold its entries beside the
// message built from them.
struct PlanArguments {
  std::string_view today;
  std::string_view nextDay;
  PlanForm form = PlanForm::kBase64;
};

// Both days' entries.
struct DecodedPlan {
  Day todayRepresentation;
  Day nextDayRepresentation;
};

// One plan argument as a day's entries: "-" is a day without entries, any
// other text is decoded as `form` says. Fails with Base64DecodeAndUnmarshal's
// error, or for the entry JSON with DecodeEntries'.
Result<Day> DecodeDay(std::string_view argument, PlanForm form);

// Both arguments, today's first. Fails with the first failed day's error,
// so that a run with both malformed reports today's.
Result<DecodedPlan> DecodePlan(const PlanArguments& arguments);

}  // namespace vertretungsbot::plan
