/*
 * Builds the Basic credentials from a URL's user information.
 */
#include "http/basic_auth.hpp"

#include "common/base64.hpp"
#include "common/percent_encoding.hpp"

namespace vertretungsbot::http {

std::string BasicAuthorization(std::string_view userInfo) {
  // The split comes before the decoding, so an escaped "%3A" in the name does not end it.
  const std::size_t colon = userInfo.find(':');
  const std::string name = PercentDecodeLenient(userInfo.substr(0, colon));
  const std::string password = colon == std::string_view::npos
                                   ? std::string()
                                   : PercentDecodeLenient(userInfo.substr(colon + 1));
  return "Basic " + Base64Encode(name + ":" + password);
}

}  // namespace vertretungsbot::http
