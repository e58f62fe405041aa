#pragma once

#include <string>

#include "http/obstacle.hpp"

namespace vertretungsbot::http {

// A request that got no whole answer, as the transport saw it. The callers
// (the Matrix client, DocumentFetcher) word it for their own logs.
struct TransportFailure {
  enum class Kind {
    kNoResponse,    // no response arrived: connection, TLS, proxy, time-out
    kBodyBrokeOff,  // the response's head arrived, its body not whole (or beyond the cap)
    kNotSent,       // refused before anything went on the wire
  };
  Kind kind = Kind::kNoResponse;
  std::string reason;                      // one line
  Obstacle obstacle = Obstacle::kUnnamed;  // where an admin can act on it
};

}  // namespace vertretungsbot::http
