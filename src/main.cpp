#include "app/main_entry.hpp"
#include "homeserver/timeouts.hpp"

int main(int argc, char** argv) {
#ifdef VB_SHORT_TIMEOUTS
  // The test-only build: the fault tests must not wait minutes for a limit.
  constexpr vertretungsbot::homeserver::Timeouts kTimeouts = vertretungsbot::homeserver::kShortTimeouts;
#else
  constexpr vertretungsbot::homeserver::Timeouts kTimeouts{};
#endif
  return vertretungsbot::app::Main(argc, argv, kTimeouts);
}
