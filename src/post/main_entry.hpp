#pragma once

#include "http/timeouts.hpp"
#include "plan/plan_argument.hpp"

namespace vertretungsbot::post {

// The whole process: --help and --version, --preview (before and without
// the configuration), the configuration, then --check, or the argument count
// and the run. Returns the exit status.
int Main(int argc, const char* const* argv, const http::Timeouts& timeouts);

// What `vertretungsbot TODAY NEXT_DAY` does with its two arguments: load the
// configuration, log the argument count of such a command line ("3"), and
// post the plan with the configuration's account into its room. The wrapper
// calls it to post in its own process. Returns the exit status.
int PostRun(const plan::PlanArguments& plan, const http::Timeouts& timeouts);

// What `vertretungsbot --preview TODAY NEXT_DAY` does with its two
// arguments: print the message's plain text, sized for the configured room
// where the configuration can be read, and log a failed decoding or the
// number of parts. Returns the exit status.
int PreviewRun(const plan::PlanArguments& plan);

}  // namespace vertretungsbot::post
