/*
 * Takes an account through one homeserver session and hands control to a callback at each point
 * where it can end, whose return value becomes the exit status. SignIn and SignOut branch on the
 * same token test, so a change to one needs the matching change in the other.
 */
#include "post/session.hpp"

#include <memory>

#include "common/log.hpp"

namespace vertretungsbot::post {

bool SignsInWithToken(const config::Account& account) { return !account.AccessToken.empty(); }

tl::expected<void, matrix::RequestFailure> SignIn(matrix::HomeserverClient& client,
                                                  const config::Account& account) {
  if (SignsInWithToken(account)) {
    client.UseAccessToken(account.AccessToken);
    return {};
  }
  VB_TRY(client.LoginWithPassword(account.User, account.Password));
  return {};
}

void SignOut(matrix::HomeserverClient& client, const config::Account& account) {
  // Without a token on the client there is no session to end, so no logout is sent.
  if (SignsInWithToken(account) || !client.HasAccessToken()) {
    return;
  }
  if (const auto loggedOut = client.Logout(); !loggedOut) {
    LogLine("failed to log out: " + loggedOut.error().Text());
  }
}

int RunSession(const config::Account& account, const http::Timeouts& timeouts,
               const SessionSteps& steps) {
  const Result<std::unique_ptr<matrix::HomeserverClient>> created =
      matrix::CreateClient(account.HomeserverUrl, timeouts);
  if (!created) {
    return steps.notCreated(created.error());
  }
  // `created` keeps owning the client, so this reference is valid only until RunSession returns.
  // The Result is const, but that does not reach through the unique_ptr, so the client can still
  // be changed.
  matrix::HomeserverClient& client = **created;
  // The client's lines of waiting out a rate limit go to the run's log.
  client.WaitOutRateLimits({{}, [](std::string_view line) { LogLine(line); }});
  if (const auto signedIn = SignIn(client, account); !signedIn) {
    return steps.notSignedIn(signedIn.error());
  }
  const int status = steps.signedIn(client);
  SignOut(client, account);
  return status;
}

}  // namespace vertretungsbot::post
