#include "matrix/requests.hpp"

#include "json/writer.hpp"

namespace vertretungsbot::matrix {

std::string LoginRequestBody(std::string_view user, std::string_view password) {
  json::ObjectWriter identifier;
  identifier.String("type", "m.id.user").StringIfNotEmpty("user", user);
  json::ObjectWriter body;
  body.String("type", "m.login.password")
      .Raw("identifier", identifier.Finish())
      .StringIfNotEmpty("password", password);
  return body.Finish();
}

std::vector<std::string> SendPathSegments(std::string_view roomId, std::string_view eventType,
                                          std::string_view transactionId) {
  return {"rooms", std::string(roomId), "send", std::string(eventType), std::string(transactionId)};
}

std::vector<std::string> MessagesPathSegments(std::string_view roomId) {
  return {"rooms", std::string(roomId), "messages"};
}

std::string OwnMessagesFilter(std::string_view userId) {
  return json::ObjectWriter()
      .Raw("senders", "[" + json::Quoted(userId) + "]")
      .Raw("types", "[\"m.room.message\"]")
      .Finish();
}

std::vector<std::string> RedactPathSegments(std::string_view roomId, std::string_view eventId,
                                            std::string_view transactionId) {
  return {"rooms", std::string(roomId), "redact", std::string(eventId), std::string(transactionId)};
}

std::string RedactRequestBody(std::string_view reason) {
  return json::ObjectWriter().String("reason", reason).Finish();
}

std::vector<std::string> StatePathSegments(std::string_view roomId, std::string_view eventType) {
  return {"rooms", std::string(roomId), "state", std::string(eventType)};
}

}  // namespace vertretungsbot::matrix
