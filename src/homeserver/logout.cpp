#include "homeserver/client.hpp"

namespace vertretungsbot::homeserver {
namespace {

const std::string kLogoutSegments[] = {"logout"};

}  // namespace

tl::expected<void, RequestFailure> HomeserverClient::Logout() {
  VB_TRY(PerformRequest("POST", kLogoutSegments, "{}", nullptr));
  // The token is void on the homeserver now; nothing may send it again.
  accessToken_.clear();
  return {};
}

}  // namespace vertretungsbot::homeserver
