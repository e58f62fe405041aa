/*
 * Hands the command line and default HTTP timeouts to the posting code.
 */
#include "http/timeouts.hpp"
#include "post/main_entry.hpp"

int main(int argc, char** argv) {
  return vertretungsbot::post::Main(argc, argv, vertretungsbot::http::Timeouts{});
}
