#pragma once

#include <chrono>

#include "http/timeouts.hpp"

namespace vertretungsbot::support {

// Limits for exchanges with a server on 127.0.0.1: long enough for any
// answer a test scripts, short enough that a test of a stall ends quickly.
inline constexpr http::Timeouts kLoopbackTimeouts{std::chrono::milliseconds(3000),
                                                  std::chrono::milliseconds(300),
                                                  std::chrono::milliseconds(300)};

}  // namespace vertretungsbot::support
