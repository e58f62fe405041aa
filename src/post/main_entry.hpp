#pragma once

#include "http/timeouts.hpp"

namespace vertretungsbot::post {

// The whole process: --help and --version, --preview (before and without
// the configuration), the configuration, then --check, or the argument count
// and the run. Returns the exit status.
int Main(int argc, const char* const* argv, const http::Timeouts& timeouts);

}  // namespace vertretungsbot::post
