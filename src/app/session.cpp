/*
 * Runs one session with the homeserver: create the client, sign in, hand it to the caller's step,
 * sign out. The caller supplies the steps for a failed creation and a failed sign-in, and the step
 * that runs gives the exit status.
 */
#include "app/session.hpp"

#include <memory>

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
  // A client without a token has no session to end.
  if (SignsInWithToken(bot) || !client.HasAccessToken()) {
    return;
  }
  if (const auto loggedOut = client.Logout(); !loggedOut) {
    LogLine("failed to log out: " + loggedOut.error().Text());
  }
}

int RunSession(const config::Bot& bot, const homeserver::Timeouts& timeouts,
               const SessionSteps& steps) {
  const Result<std::unique_ptr<homeserver::HomeserverClient>> created =
      homeserver::CreateClient(bot.HomeserverUrl, timeouts);
  if (!created) {
    return steps.notCreated(created.error());
  }
  // The client belongs to `created` and is gone when this function returns, so no step may keep
  // the reference.
  homeserver::HomeserverClient& client = **created;
  if (const auto signedIn = SignIn(client, bot); !signedIn) {
    return steps.notSignedIn(signedIn.error());
  }
  // The status is taken before the sign-out, so a failed logout is logged but does not change it.
  const int status = steps.signedIn(client);
  SignOut(client, bot);
  return status;
}

}  // namespace vertretungsbot::app
