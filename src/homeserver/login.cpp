/*
 * Logs in and stores the device, token and user in the client. They are assigned only after the
 * request and its decoding succeed, so a failed login leaves the earlier values in place.
 */
#include "homeserver/client.hpp"
#include "homeserver/requests.hpp"

namespace vertretungsbot::homeserver {
namespace {

const std::string kLoginSegments[] = {"login"};

}  // namespace

tl::expected<LoginResult, RequestFailure> HomeserverClient::LoginWithPassword(
    std::string_view user, std::string_view password) {
  LoginResult result;
  VB_TRY(PerformRequest("POST", kLoginSegments, LoginRequestBody(user, password),
                        DecodeInto(result, &DecodeLoginResult)));
  deviceId_ = result.device_id;
  accessToken_ = result.access_token;
  userId_ = result.user_id;
  return result;
}

}  // namespace vertretungsbot::homeserver
