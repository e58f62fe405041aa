#pragma once

#include <chrono>

namespace vertretungsbot::http {

// The limits of one exchange with the homeserver.
struct Timeouts {
  std::chrono::milliseconds exchange{180'000};     // from the first byte to the end of the body
  std::chrono::milliseconds connect{30'000};       // name lookup and TCP connection
  std::chrono::milliseconds tlsHandshake{10'000};  // from the TCP connection to ready-to-send
};

}  // namespace vertretungsbot::http
