#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "plan/plan_argument.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::plan {

// The German HTML message for both days, stamped "dd.mm.yyyy HH:MM:SS" with
// `composedAt` in the local time zone. Values go in unescaped.
std::string ComposeMessageText(const Day& todayRepresentation, const Day& nextDayRepresentation,
                               std::time_t composedAt);

// A composed message and the time of composition that its stamp shows, for a
// plan that is composed again in parts under the same stamp.
struct StampedMessage {
  std::string html;
  std::time_t composedAt = 0;
};

// The message of both plan arguments (DecodePlan), stamped with the current
// time once both are decoded. Fails with DecodePlan's error.
Result<StampedMessage> ComposeStampedMessage(const PlanArguments& arguments);

// Which of the messages that carry one plan between them a message is.
struct PartLabel {
  int number;  // 1 for the first
  int count;
};

// " (Teil 2 von 3)": what the first heading of a part carries inside its bold.
std::string PartHeadingSuffix(PartLabel label);

// One of the messages that carry a plan too large for one: the message of
// ComposeMessageText for a share of the entries (at least one), its first
// heading ending in PartHeadingSuffix(label).
std::string ComposeMessagePart(std::span<const Representation> todayEntries,
                               std::span<const Representation> nextDayEntries,
                               std::time_t composedAt, PartLabel label);

// Whether `html` begins as a plan message does: with the all-clear heading or
// with a day heading, labelled as a part or not.
bool BeginsWithPlanHeading(std::string_view html);

// Whether the first heading of `html` carries a part's label.
bool HasPartLabel(std::string_view html);

// Whether the first heading of `html` carries the label of a first part,
// " (Teil 1 von M)".
bool HasFirstPartLabel(std::string_view html);

// Whether `text` ends in a stamp shaped "dd.mm.yyyy HH:MM:SS".
bool EndsInTimestamp(std::string_view text);

// A plan message with its stamp and any part label set aside: what two runs
// of the same plan have in common. `html` must begin with a plan heading and
// end in a stamp.
std::string WithoutStampAndLabel(std::string_view html);

}  // namespace vertretungsbot::plan
