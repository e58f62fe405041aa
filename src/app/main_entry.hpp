#pragma once

#include "homeserver/timeouts.hpp"

namespace vertretungsbot::app {

// The whole process: --help and --version, the configuration, the argument
// count, then the run. Returns the exit status.
int Main(int argc, const char* const* argv, const homeserver::Timeouts& timeouts);

}  // namespace vertretungsbot::app
