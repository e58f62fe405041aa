#pragma once

#include "http/timeouts.hpp"

namespace vertretungsbot::import {

// vertretungsbot-import: reads the settings (the configuration's import:
// section, then the command line), imports or explains, and returns the
// exit status: 0 imported (or explained, or --help, --version), 1 any
// failure, written as one log line, 2 a usage error.
int ImportMain(int argc, const char* const* argv, const http::Timeouts& timeouts = {});

}  // namespace vertretungsbot::import
