// The executable of the end-to-end fault tests: the tool itself with short
// limits (3 s exchange, 2 s connect, 1 s TLS handshake; a rate limit waited
// out for at most 0.3 s at a time and 0.5 s in all, into class rooms 0.1 s
// more for each event sent, up to 4.8 s: a test homeserver that lets one
// event through every 0.1 s is to these what a default limit is to the
// real bounds), so that a test of a silent server, a stalled handshake or a
// rate limit does not wait minutes.
#include <chrono>

#include "http/timeouts.hpp"
#include "post/main_entry.hpp"

int main(int argc, char** argv) {
  using std::chrono::milliseconds;
  constexpr vertretungsbot::http::Timeouts kShortTimeouts{
      milliseconds(3'000), milliseconds(2'000), milliseconds(1'000), milliseconds(300),
      milliseconds(500),   milliseconds(100),   milliseconds(4'800)};
  return vertretungsbot::post::Main(argc, argv, kShortTimeouts);
}
