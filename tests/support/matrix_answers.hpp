#pragma once

// Canned answers of a homeserver on which @schoolbot:localhost has joined the
// room !abc:localhost, for the tests of the run and of --check.

#include <string>
#include <string_view>

#include "support/loopback_server.hpp"

namespace vertretungsbot::support {

// 200: a login of @schoolbot:localhost with `accessToken` and device "DEV";
// its body alone, for answers with another status or more headers.
Answer LoginAnswer(std::string_view accessToken);
std::string LoginBody(std::string_view accessToken);
// 200 {"event_id":"$e"}
Answer SentAnswer();
// 200 {}
Answer LoggedOutAnswer();
// 200: @schoolbot:localhost, no guest.
Answer WhoamiAnswer();
// 200: !abc:localhost among the joined rooms, or only another room.
Answer JoinedAnswer();
Answer JoinedElsewhereAnswer();
// 200: @schoolbot:localhost at level 100, messages at 0.
Answer PowerLevelsAnswer();
// 404 M_NOT_FOUND, as for a state event the room does not have.
Answer NotFoundAnswer();
// 200: the room's m.room.encryption event.
Answer EncryptedAnswer();
// 401 M_UNKNOWN_TOKEN.
Answer UnknownTokenAnswer();
// 403 M_FORBIDDEN to the login.
Answer WrongPasswordAnswer();

}  // namespace vertretungsbot::support
