#pragma once

#include "common/result.hpp"
#include "config/delivery.hpp"
#include "http/timeouts.hpp"
#include "matrix/client.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::post {

// The plan delivered into `room` by a signed-in `client`: posted (in parts on
// a heavy day) or, with `updates`, found unchanged; with `updates: replace`
// today's earlier plans redacted, with `keep_days` the expired ones. Logs the
// lines of the parts and of the room's history itself; fails with the text of
// the step that failed.
Result<void> Deliver(matrix::HomeserverClient& client, const config::Room& room,
                     const plan::PlanArguments& plan);

// Runs one delivery: create the client for `account`, sign in, Deliver into
// `room`, sign out. Writes the one line of a failed step itself, and "failed
// to log out: ..." when the logout fails; returns the exit status (0 sent, 1
// failed).
int SendMessage(const config::Account& account, const config::Room& room,
                const plan::PlanArguments& plan, const http::Timeouts& timeouts);

}  // namespace vertretungsbot::post
