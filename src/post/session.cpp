#include "post/session.hpp"

#include <memory>

#include "common/log.hpp"

namespace vertretungsbot::post {

bool SignsInWithToken(const config::Bot& bot) { return !bot.AccessToken.empty(); }

tl::expected<void, matrix::RequestFailure> SignIn(matrix::HomeserverClient& client,
                                                  const config::Bot& bot) {
  if (SignsInWithToken(bot)) {
    client.UseAccessToken(bot.AccessToken);
    return {};
  }
  VB_TRY(client.LoginWithPassword(bot.User, bot.Password));
  return {};
}

void SignOut(matrix::HomeserverClient& client, const config::Bot& bot) {
  if (SignsInWithToken(bot) || !client.HasAccessToken()) {
    return;
  }
  if (const auto loggedOut = client.Logout(); !loggedOut) {
    LogLine("failed to log out: " + loggedOut.error().Text());
  }
}

int RunSession(const config::Bot& bot, const http::Timeouts& timeouts, const SessionSteps& steps) {
  const Result<std::unique_ptr<matrix::HomeserverClient>> created =
      matrix::CreateClient(bot.HomeserverUrl, timeouts);
  if (!created) {
    return steps.notCreated(created.error());
  }
  matrix::HomeserverClient& client = **created;
  if (const auto signedIn = SignIn(client, bot); !signedIn) {
    return steps.notSignedIn(signedIn.error());
  }
  const int status = steps.signedIn(client);
  SignOut(client, bot);
  return status;
}

}  // namespace vertretungsbot::post
