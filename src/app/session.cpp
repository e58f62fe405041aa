#include "app/session.hpp"

#include "common/log.hpp"

namespace vertretungsbot::app {

bool SignsInWithToken(const config::Bot& bot) { return !bot.AccessToken.empty(); }

tl::expected<void, homeserver::RequestFailure> SignIn(homeserver::HomeserverClient& client,
                                                      const config::Bot& bot) {
  if (SignsInWithToken(bot)) {
    client.UseAccessToken(bot.AccessToken);
    return {};
  }
  VB_TRY(client.LoginWithPassword(bot.User, bot.Password));
  return {};
}

void SignOut(homeserver::HomeserverClient& client, const config::Bot& bot) {
  if (SignsInWithToken(bot) || !client.HasAccessToken()) {
    return;
  }
  if (const auto loggedOut = client.Logout(); !loggedOut) {
    LogLine("failed to log out: " + loggedOut.error().Text());
  }
}

}  // namespace vertretungsbot::app
