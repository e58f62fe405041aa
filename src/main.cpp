/*
 * Hands the command line and default timeouts to app::Main and returns its result.
 */
#include "app/main_entry.hpp"
#include "homeserver/timeouts.hpp"

int main(int argc, char** argv) {
  return vertretungsbot::app::Main(argc, argv, vertretungsbot::homeserver::Timeouts{});
}
