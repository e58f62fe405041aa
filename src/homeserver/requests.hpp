#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vertretungsbot::homeserver {

// {"type":"m.login.password","identifier":{"type":"m.id.user","user":USER},
// "password":PASSWORD}; "user" and "password" only when not empty.
std::string LoginRequestBody(std::string_view user, std::string_view password);

// The path segments after the API prefix of the send endpoint.
std::vector<std::string> SendPathSegments(std::string_view roomId, std::string_view eventType,
                                          std::string_view transactionId);

// The path segments after the API prefix of a room's state event of
// `eventType` with the empty state key.
std::vector<std::string> StatePathSegments(std::string_view roomId, std::string_view eventType);

}  // namespace vertretungsbot::homeserver
