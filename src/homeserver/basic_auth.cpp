/*
 * Turns the user information of a base URL into an HTTP Basic credential: split at the first
 * colon, decode each half, join them again and encode the result as Base64.
 */
#include "homeserver/basic_auth.hpp"

#include <cstdint>

#include "homeserver/base_url.hpp"

namespace vertretungsbot::homeserver {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes become four characters. "a:b" is the group 0x613A62, cut into 24, 19, 41 and 34,
// which gives "YTpi"; the two bytes "a:" give "YTo=".
std::string Base64Encode(std::string_view bytes) {
  auto byteAt = [&bytes](std::size_t i) -> std::uint32_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U;
  };
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t group = byteAt(i) << 16U | byteAt(i + 1) << 8U | byteAt(i + 2);
    const std::size_t present = bytes.size() - i;  // 1, 2 or 3 and more
    out.push_back(kBase64Alphabet[(group >> 18U) & 0x3FU]);
    out.push_back(kBase64Alphabet[(group >> 12U) & 0x3FU]);
    out.push_back(present > 1 ? kBase64Alphabet[(group >> 6U) & 0x3FU] : '=');
    out.push_back(present > 2 ? kBase64Alphabet[group & 0x3FU] : '=');
  }
  return out;
}

}  // namespace

std::string BasicAuthorization(std::string_view userInfo) {
  // Splitting comes before decoding, so a colon written as "%3A" does not count as the separator.
  // Without a colon, the whole text is the name.
  const std::size_t colon = userInfo.find(':');
  const std::string name = PercentDecode(userInfo.substr(0, colon));
  const std::string password =
      colon == std::string_view::npos ? std::string() : PercentDecode(userInfo.substr(colon + 1));
  return "Basic " + Base64Encode(name + ":" + password);
}

}  // namespace vertretungsbot::homeserver
