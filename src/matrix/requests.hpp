#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vertretungsbot::matrix {

// {"type":"m.login.password","identifier":{"type":"m.id.user","user":USER},
// "password":PASSWORD}; "user" and "password" only when not empty.
std::string LoginRequestBody(std::string_view user, std::string_view password);

// The path segments after the API prefix of the send endpoint.
std::vector<std::string> SendPathSegments(std::string_view roomId, std::string_view eventType,
                                          std::string_view transactionId);

// The path segments after the API prefix of a room's messages.
std::vector<std::string> MessagesPathSegments(std::string_view roomId);

// {"senders":[USER],"types":["m.room.message"]}: the filter of the messages
// that the account itself posted.
std::string OwnMessagesFilter(std::string_view userId);

// The path segments after the API prefix of the redaction of `eventId`.
std::vector<std::string> RedactPathSegments(std::string_view roomId, std::string_view eventId,
                                            std::string_view transactionId);

// {"reason":REASON}.
std::string RedactRequestBody(std::string_view reason);

// The path segments after the API prefix of a room's state event of
// `eventType` with the empty state key.
std::vector<std::string> StatePathSegments(std::string_view roomId, std::string_view eventType);

}  // namespace vertretungsbot::matrix
