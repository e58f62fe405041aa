#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "homeserver/request_failure.hpp"

namespace vertretungsbot::homeserver {

struct ServerInformation {
  std::string base_url;
};

// Decoded for its type rules only: the client's base URL never changes.
struct WellKnown {
  ServerInformation homeserver;       // "m.homeserver"
  ServerInformation identity_server;  // "m.identity_server"
};

struct LoginResult {
  std::string access_token;
  std::string device_id;
  std::string user_id;
  std::optional<WellKnown> well_known;
};

struct SendResponse {
  std::string event_id;
};

// Decodes a login answer. A missing or null member leaves its field empty and
// members not listed are ignored. Fails with the JSON reader's text when the
// body is no JSON, with "json: cannot unmarshal ..." when the body or a listed
// member has another type, and with "login response is null" for a null body,
// which holds no credentials.
Result<LoginResult> DecodeLoginResult(std::string_view body);

// Decodes a send answer; a null body or a missing or null "event_id" is an
// empty response. Fails like DecodeLoginResult on wrong JSON or types.
Result<SendResponse> DecodeSendResponse(std::string_view body);

// The Matrix error of an error response: present only when the body is a
// JSON object whose "errcode" is a non-empty string.
std::optional<MatrixError> DecodeMatrixError(std::string_view body);

}  // namespace vertretungsbot::homeserver
