/*
 * Sends one room event by a PUT whose path carries a new transaction id for each call, and returns
 * the decoded response or the request's failure.
 */
#include "homeserver/client.hpp"
#include "homeserver/requests.hpp"

namespace vertretungsbot::homeserver {

tl::expected<SendResponse, RequestFailure> HomeserverClient::SendRoomEvent(
    std::string_view roomId, std::string_view eventType, std::string_view contentJson) {
  const std::vector<std::string> segments =
      SendPathSegments(roomId, eventType, NextTransactionId());
  SendResponse response;
  VB_TRY(PerformRequest("PUT", segments, contentJson, DecodeInto(response, &DecodeSendResponse)));
  return response;
}

}  // namespace vertretungsbot::homeserver
