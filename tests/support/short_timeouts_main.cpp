// The executable of the end-to-end fault tests: the tool itself with short
// limits (3 s exchange, 2 s connect, 1 s TLS handshake), so that a test of a
// silent server or a stalled handshake does not wait minutes.
#include <chrono>

#include "app/main_entry.hpp"
#include "homeserver/timeouts.hpp"

int main(int argc, char** argv) {
  using std::chrono::milliseconds;
  constexpr vertretungsbot::homeserver::Timeouts kShortTimeouts{
      milliseconds(3'000), milliseconds(2'000), milliseconds(1'000)};
  return vertretungsbot::app::Main(argc, argv, kShortTimeouts);
}
