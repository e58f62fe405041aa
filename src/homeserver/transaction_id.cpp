#include <chrono>

#include "homeserver/client.hpp"

namespace vertretungsbot::homeserver {

std::string HomeserverClient::NextTransactionId() {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Atomic increment wraps like the 32-bit counter it is, without overflow.
  const std::int32_t counter = ++transactionCounter_;
  return "vertretungsbot_" + std::to_string(nanoseconds.count()) + "_" + std::to_string(counter);
}

}  // namespace vertretungsbot::homeserver
