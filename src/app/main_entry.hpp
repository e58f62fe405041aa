#pragma once

namespace vertretungsbot::app {

// The whole process: --help and --version, the configuration, the argument
// count, then the run. Returns the exit status.
int Main(int argc, const char* const* argv);

}  // namespace vertretungsbot::app
