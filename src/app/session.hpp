#pragma once

#include <tl/expected.hpp>

#include "config/config.hpp"
#include "homeserver/client.hpp"
#include "homeserver/request_failure.hpp"

namespace vertretungsbot::app {

// The sign-in of a run and of --check, so that both sign in and out alike.

// Whether `bot` signs in with its configured access token rather than with a
// password login.
bool SignsInWithToken(const config::Bot& bot);

// Signs `client` in as `bot` says: with the configured access token, which
// sends nothing and cannot fail, or else with a password login of user and
// password, which fails with the login's RequestFailure.
tl::expected<void, homeserver::RequestFailure> SignIn(homeserver::HomeserverClient& client,
                                                      const config::Bot& bot);

// Ends the session of a password login, so that no run leaves a live token
// and a device behind on the homeserver. After a token sign-in it sends
// nothing: a logout would revoke the token that the admin configured. A
// failed logout is logged as "failed to log out: ..." and changes nothing
// else.
void SignOut(homeserver::HomeserverClient& client, const config::Bot& bot);

}  // namespace vertretungsbot::app
