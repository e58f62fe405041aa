// The configuration reader: any file contents give a Config whose texts are
// valid UTF-8, or exactly the "failed to unmarshal config" failure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/utf8.hpp"
#include "config/load_config.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto config = vertretungsbot::config::ParseConfig(input);
  if (!config) {
    FUZZ_CHECK(config.error().Text().rfind("failed to unmarshal config yaml: ", 0) == 0);
    return 0;
  }
  const auto& bot = config->Bot;
  FUZZ_CHECK(vertretungsbot::utf8::IsValid(bot.HomeserverUrl));
  FUZZ_CHECK(vertretungsbot::utf8::IsValid(bot.User));
  FUZZ_CHECK(vertretungsbot::utf8::IsValid(bot.Password));
  FUZZ_CHECK(vertretungsbot::utf8::IsValid(bot.RoomId));
  return 0;
}
