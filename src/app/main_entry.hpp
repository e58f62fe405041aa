#pragma once

#include "homeserver/timeouts.hpp"

namespace vertretungsbot::app {

// The whole process: --help and --version, --preview (before and without
// the configuration), the configuration, then --check, or the argument count
// and the run. Returns the exit status.
int Main(int argc, const char* const* argv, const homeserver::Timeouts& timeouts);

}  // namespace vertretungsbot::app
