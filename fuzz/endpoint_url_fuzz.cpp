// Client creation and request URLs: any configured text parses or fails with
// 'parse "TEXT": ...', TEXT with any password hidden; a parsed one gives a
// printable ASCII URL without fragment, and any request segment survives
// escaping and decoding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/percent_encoding.hpp"
#include "fuzz_check.hpp"
#include "http/base_url.hpp"
#include "matrix/endpoint_url.hpp"

namespace http = vertretungsbot::http;
namespace matrix = vertretungsbot::matrix;

namespace {

bool IsPrintableAscii(std::string_view text) {
  for (const char c : text) {
    if (c <= 0x20 || c >= 0x7f) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Any bytes as a path segment: escaped to the unreserved set, decoded back.
  const std::string escaped = matrix::EscapePathSegment(input);
  FUZZ_CHECK(IsPrintableAscii(escaped));
  FUZZ_CHECK(escaped.find('/') == std::string::npos);
  FUZZ_CHECK(escaped.find('?') == std::string::npos);
  FUZZ_CHECK(escaped.find('#') == std::string::npos);
  FUZZ_CHECK(vertretungsbot::PercentDecodeLenient(escaped) == input);

  const auto base = http::ParseBaseUrl(input);
  if (!base) {
    const std::string prefix = "parse \"" + http::HidePassword(input) + "\": ";
    FUZZ_CHECK(base.error().Text().rfind(prefix, 0) == 0);
    return 0;
  }
  FUZZ_CHECK(base->scheme == "https" || !base->scheme.empty());

  const std::vector<std::string> segments = {"rooms", std::string(input), "send", "login"};
  const std::string url = matrix::EndpointUrl(*base, segments);
  FUZZ_CHECK(IsPrintableAscii(url));
  FUZZ_CHECK(url.find('#') == std::string::npos);
  FUZZ_CHECK(url.rfind(base->scheme + "://", 0) == 0);
  FUZZ_CHECK(url.find("/_matrix/client/r0/rooms/" + escaped + "/send/login") != std::string::npos);

  const std::string path = matrix::EndpointPath(*base, segments);
  FUZZ_CHECK(path.find("/_matrix/client/r0/rooms/" + std::string(input) + "/send/login") !=
             std::string::npos);

  const std::string shown =
      matrix::EndpointUrl(*base, segments, matrix::UserInfoForm::kPasswordHidden);
  if (base->userInfo && base->userInfo->find(':') != std::string::npos) {
    FUZZ_CHECK(shown.find(":***@") != std::string::npos);
  }
  return 0;
}
