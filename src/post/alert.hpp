#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "config/delivery.hpp"
#include "http/timeouts.hpp"
#include "matrix/client.hpp"

namespace vertretungsbot::post {

// The alert room ("alert_room"): a failure that happens once the homeserver
// has accepted the sign-in is told there as one notice, for the admins who
// read that room; a failure to sign in cannot be, and is left to the mail
// alert of the timer's service. The notice is in English, as the log lines
// it quotes are.

// The notice's text: "PROGRAM failed at 2026/12/21 06:45:02: LINE", the
// local time of `when`, a further line of `lines` each on a line of its own.
// The account's password and access token, should a line hold one, show as
// "***".
std::string AlertText(std::string_view program, std::time_t when,
                      std::span<const std::string> lines, const config::Account& account);

// The content of the notice: {"msgtype":"m.notice","body":TEXT}.
std::string AlertContent(std::string_view text);

// Posts the notice of `lines` into the account's alert room with the
// signed-in `client`; nothing without an alert room. A failed post is logged
// as "failed to post the failure to the alert room: ..." and changes
// nothing else.
void TellAlertRoom(matrix::HomeserverClient& client, const config::Account& account,
                   std::string_view program, std::span<const std::string> lines);

// The same for a failure before any session: only with an alert room, a
// session of its own that signs in, posts the notice and signs out. A client
// that cannot be made or a sign-in that fails is logged as "failed to post
// the failure to the alert room: ..." as well.
void TellAlertRoom(const config::Account& account, std::string_view program,
                   std::span<const std::string> lines, const http::Timeouts& timeouts);

}  // namespace vertretungsbot::post
