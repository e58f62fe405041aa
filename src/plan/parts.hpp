#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "message/message_content.hpp"
#include "plan/plan_argument.hpp"
#include "plan/representation.hpp"

namespace vertretungsbot::plan {

// The most bytes of canonical JSON that a homeserver accepts in one event,
// the homeserver's own fields included: a content larger than this alone
// cannot be posted as one message.
inline constexpr std::size_t kEventSizeLimit = 65536;

// The longest a room ID or a user ID may be, in bytes.
inline constexpr std::size_t kLongestId = 255;

// The most bytes of canonical JSON that one message event's content may take
// in `roomId` when events are limited to 65,536 bytes: what is left after an
// allowance for the homeserver's own fields of the event, which grow with the
// room ID and the sender's user ID (counted as 255 bytes, the longest a user
// ID may be, when `userId` is empty). 0 when the IDs alone take it all.
std::size_t ContentBudget(std::string_view roomId, std::string_view userId);

// The plan of both days as the contents of n >= 2 messages, today's entries
// first, each part a consecutive share composed by the usual rules at
// `composedAt` with " (Teil i von n)" in its first heading. n is the fewest
// parts that fit in `budget` bytes of canonical JSON each, and the parts are
// as even as that n allows. Every content returned was built and measured
// against the budget. nullopt when the entries cannot be split so: no entries,
// a single one, or one entry too large for a message of its own.
std::optional<std::vector<message::MessageContent>> PlanParts(
    std::span<const Representation> today, std::span<const Representation> nextDay,
    std::time_t composedAt, std::size_t budget);

// PlanParts for the plan of `arguments`, decoded afresh (DecodePlan) so that
// the entries need not outlive the message composed from them. Fails as
// DecodePlan does, which it cannot once the arguments were decoded before.
Result<std::optional<std::vector<message::MessageContent>>> SplitPlan(
    const PlanArguments& arguments, std::time_t composedAt, std::size_t budget);

}  // namespace vertretungsbot::plan
