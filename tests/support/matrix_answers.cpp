/*
 * Builds fixed Matrix client-server replies by handing a status line and a literal JSON body to
 * JsonAnswer. The functions keep no state; a test queues their results in a LoopbackServer in the
 * order its client will ask.
 */
#include "support/matrix_answers.hpp"

#include <string>

namespace vertretungsbot::support {

// The token is pasted in as it stands, so it must hold nothing that JSON would have to escape,
// such as a quote.
std::string LoginBody(std::string_view accessToken) {
  return R"({"user_id":"@schoolbot:localhost","access_token":")" + std::string(accessToken) +
         R"(","home_server":"localhost","device_id":"DEV"})";
}

Answer LoginAnswer(std::string_view accessToken) {
  return JsonAnswer("HTTP/1.1 200 OK", LoginBody(accessToken));
}

Answer SentAnswer() { return JsonAnswer("HTTP/1.1 200 OK", R"({"event_id":"$e"})"); }

Answer LoggedOutAnswer() { return JsonAnswer("HTTP/1.1 200 OK", "{}"); }

Answer WhoamiAnswer() {
  return JsonAnswer("HTTP/1.1 200 OK",
                    R"({"user_id":"@schoolbot:localhost","is_guest":false,"device_id":"D"})");
}

// The wanted room comes second, so a client that looks only at the first entry does not find it.
Answer JoinedAnswer() {
  return JsonAnswer("HTTP/1.1 200 OK", R"({"joined_rooms":["!x:h","!abc:localhost"]})");
}

Answer JoinedElsewhereAnswer() {
  return JsonAnswer("HTTP/1.1 200 OK", R"({"joined_rooms":["!x:h"]})");
}

// Messages are not listed under "events", so events_default 0 applies to them; the user's 100 also
// clears the 50 for state events.
Answer PowerLevelsAnswer() {
  return JsonAnswer(
      "HTTP/1.1 200 OK",
      R"({"users":{"@schoolbot:localhost":100},"users_default":0,"events":{"m.room.name":50},)"
      R"("events_default":0,"state_default":50})");
}

Answer NotFoundAnswer() {
  return JsonAnswer("HTTP/1.1 404 Not Found",
                    R"({"errcode":"M_NOT_FOUND","error":"Event not found."})");
}

Answer EncryptedAnswer() {
  return JsonAnswer("HTTP/1.1 200 OK", R"({"algorithm":"m.megolm.v1.aes-sha2"})");
}

// The errcode tells this from WrongPasswordAnswer: here a token is refused, there the login
// itself.
Answer UnknownTokenAnswer() {
  return JsonAnswer(
      "HTTP/1.1 401 Unauthorized",
      R"({"errcode":"M_UNKNOWN_TOKEN","error":"Invalid access token passed.","soft_logout":false})");
}

Answer WrongPasswordAnswer() {
  return JsonAnswer("HTTP/1.1 403 Forbidden",
                    R"({"errcode":"M_FORBIDDEN","error":"Invalid username or password"})");
}

}  // namespace vertretungsbot::support
