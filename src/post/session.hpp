#pragma once

#include <functional>

#include <tl/expected.hpp>

#include "common/result.hpp"
#include "config/delivery.hpp"
#include "http/timeouts.hpp"
#include "matrix/client.hpp"
#include "matrix/request_failure.hpp"

namespace vertretungsbot::post {

// The session of a run and of --check, so that both sign in and out alike.

// Whether `account` signs in with its configured access token rather than
// with a password login.
bool SignsInWithToken(const config::Account& account);

// Signs `client` in as `account` says: with the configured access token, which
// sends nothing and cannot fail, or else with a password login of user and
// password, which fails with the login's RequestFailure.
tl::expected<void, matrix::RequestFailure> SignIn(matrix::HomeserverClient& client,
                                                  const config::Account& account);

// Ends the session of a password login, so that no run leaves a live token
// and a device behind on the homeserver. After a token sign-in it sends
// nothing: a logout would revoke the token that the admin configured. A
// failed logout is logged as "failed to log out: ..." and changes nothing
// else.
void SignOut(matrix::HomeserverClient& client, const config::Account& account);

// What a mode does at each point of its session; each gives the exit status.
struct SessionSteps {
  // The client could not be created (CreateClient's error); nothing was sent.
  std::function<int(const Error&)> notCreated;
  // The sign-in failed; there is nothing to sign out of.
  std::function<int(const matrix::RequestFailure&)> notSignedIn;
  // The mode's own work, between the sign-in and the sign-out.
  std::function<int(matrix::HomeserverClient&)> signedIn;
};

// One session of `account`: create the client, sign in, the mode's
// work, sign out. Returns the exit status that the step it ended at gave.
int RunSession(const config::Account& account, const http::Timeouts& timeouts,
               const SessionSteps& steps);

}  // namespace vertretungsbot::post
