/*
 * Turns the plan arguments into days of entries: each argument is compared with the "-" marker
 * first, then decoded in the form it was written in.
 */
#include "plan/plan_argument.hpp"

#include <string>

#include "common/base64.hpp"
#include "plan/entry_json.hpp"

namespace vertretungsbot::plan {
namespace {

constexpr std::string_view kEmptyDay = "-";

}  // namespace

Result<Day> Base64DecodeAndUnmarshal(std::string_view base64Encoded) {
  std::string decoded;
  VB_TRY_ASSIGN(decoded, Base64Decode(base64Encoded));
  return DecodeEntries(decoded);
}

Result<Day> DecodeDay(std::string_view argument, PlanForm form) {
  // Only the whole argument counts as the marker: "--" goes on to the Base64 decoder and fails
  // there at byte 0.
  if (argument == kEmptyDay) {
    return Day{};
  }
  return form == PlanForm::kBase64 ? Base64DecodeAndUnmarshal(argument) : DecodeEntries(argument);
}

Result<DecodedPlan> DecodePlan(const PlanArguments& arguments) {
  DecodedPlan plan;
  VB_TRY_ASSIGN(plan.todayRepresentation, DecodeDay(arguments.today, arguments.form));
  VB_TRY_ASSIGN(plan.nextDayRepresentation, DecodeDay(arguments.nextDay, arguments.form));
  return plan;
}

}  // namespace vertretungsbot::plan
