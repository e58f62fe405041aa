#pragma once

#include "config/config.hpp"
#include "http/timeouts.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::post {

// Runs one delivery with `bot`'s settings: create the client, log in, decode
// both days, compose, build the content, send, log out. Writes the one line of
// a failed step itself, and "failed to log out: ..." when the logout fails;
// returns the exit status (0 sent, 1 failed).
int SendMessage(const config::Bot& bot, const plan::PlanArguments& plan,
                const http::Timeouts& timeouts);

}  // namespace vertretungsbot::post
