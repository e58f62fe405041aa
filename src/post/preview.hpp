#pragma once

#include <cstddef>
#include <string>

#include "common/result.hpp"
#include "config/delivery.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::post {

// What --preview writes on standard output, and in how many messages a run
// would post it.
struct Preview {
  std::string text;
  std::size_t parts = 1;
};

// The plain-text body that a run with these two plan arguments would send,
// and a line feed; on a heavy day, whose content is larger than `budget`
// bytes, the bodies of the parts as a run would post them, in order and
// separated by an empty line. Needs no network. Fails with the error a run
// would log for the first day that cannot be decoded.
Result<Preview> PreviewText(const plan::PlanArguments& plan, std::size_t budget);

// The budget of each message's content that a run of `account` would split a
// heavy day for in `room`: for the room and for the user ID that the login is
// expected to give ("@USER:HOST" of homeserver_url where `user` is no user ID); with a
// token, for the longest user ID, as a run does.
std::size_t PreviewBudget(const config::Account& account, const config::Room& room);

// The same when no configuration can be read: for the longest IDs.
std::size_t PreviewBudget();

}  // namespace vertretungsbot::post
