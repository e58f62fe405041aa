#pragma once

#include <chrono>

namespace vertretungsbot::http {

// The limits of one exchange with the homeserver, and of the waits between
// the exchanges of one request that the homeserver rate-limits (the client of
// the homeserver keeps them; the transport only carries them here, so that
// every run mode and the test executables set all of a run's time limits in
// one value).
struct Timeouts {
  std::chrono::milliseconds exchange{180'000};        // from the first byte to the end of the body
  std::chrono::milliseconds connect{30'000};          // name lookup and TCP connection
  std::chrono::milliseconds tlsHandshake{10'000};     // from the TCP connection to ready-to-send
  std::chrono::milliseconds rateLimitWait{30'000};    // the longest single wait after a 429
  std::chrono::milliseconds rateLimitTotal{120'000};  // all the waits of one client together
  // Into class rooms: rateLimitTotal grows by this for each event sent...
  std::chrono::milliseconds rateLimitPerEvent{5'000};
  std::chrono::milliseconds rateLimitCeiling{480'000};  // ...up to this
};

}  // namespace vertretungsbot::http
