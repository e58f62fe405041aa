/*
 * Implements the homeserver client on top of PerformRequest. Each call builds its path segments,
 * adds a body or query where needed, and names the decoder that fills the result; a failure
 * returns early through VB_TRY. Login stores the token and user ID, and logout drops the token
 * again. Sends and redactions share one transaction counter and one count of events begun.
 */
#include "matrix/client.hpp"

#include <chrono>

#include "http/curl_session.hpp"
#include "matrix/endpoint_url.hpp"
#include "matrix/requests.hpp"
#include "version.hpp"

namespace vertretungsbot::matrix {

// Takes ownership of the session. The client starts without a token, until LoginWithPassword or
// UseAccessToken sets one.
HomeserverClient::HomeserverClient(http::BaseUrl baseUrl,
                                   std::unique_ptr<http::CurlSession> session,
                                   RateLimitBounds rateLimitBounds)
    : baseUrl_(std::move(baseUrl)),
      session_(std::move(session)),
      rateLimitBounds_(rateLimitBounds) {}

// Defaulted here and not in the header, where CurlSession is only declared: unique_ptr needs the
// complete type to delete it.
HomeserverClient::~HomeserverClient() = default;

Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const http::Timeouts& timeouts) {
  return CreateClient(homeserverUrl, timeouts, http::ReadHttpEnvironment());
}

Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const http::Timeouts& timeouts,
                                                       http::HttpEnvironment environment) {
  http::BaseUrl baseUrl;
  // Parsed first, so a bad URL fails before any session is created.
  VB_TRY_ASSIGN(baseUrl, http::ParseBaseUrl(homeserverUrl));
  std::unique_ptr<http::CurlSession> session;
  VB_TRY_ASSIGN(session, http::CurlSession::Create(timeouts, std::move(environment),
                                                   std::string("vertretungsbot/") + kVersion));
  // The four rate limit values are matched by position, so their order has to follow
  // RateLimitBounds.
  return std::make_unique<HomeserverClient>(
      std::move(baseUrl), std::move(session),
      RateLimitBounds{timeouts.rateLimitWait, timeouts.rateLimitTotal, timeouts.rateLimitPerEvent,
                      timeouts.rateLimitCeiling});
}

// The qualification is needed: inside the class, the bare name would find this member instead of
// the namespace's function.
std::string HomeserverClient::ShownBaseUrl() const { return matrix::ShownBaseUrl(baseUrl_); }

// --- login -------------------------------------------------------------------

tl::expected<LoginResult, RequestFailure> HomeserverClient::LoginWithPassword(
    std::string_view user, std::string_view password) {
  const std::string segments[] = {"login"};
  LoginResult result;
  // Decodes into a local, and a failure returns here, so a failed login leaves an earlier token
  // and user ID as they were.
  VB_TRY(PerformRequest("POST", segments, LoginRequestBody(user, password),
                        DecodeInto(result, &DecodeLoginResult)));
  accessToken_ = result.access_token;
  userId_ = result.user_id;
  return result;
}

// --- logout ------------------------------------------------------------------

tl::expected<void, RequestFailure> HomeserverClient::Logout() {
  const std::string segments[] = {"logout"};
  // With no target, the body of a successful answer is not decoded. On failure the token is kept,
  // so logout can be tried again; userId_ stays in either case.
  VB_TRY(PerformRequest("POST", segments, "{}", nullptr));
  // The token is void on the homeserver now; nothing may send it again.
  accessToken_.clear();
  return {};
}

// --- account and room state -------------------------------------------------

tl::expected<WhoamiResponse, RequestFailure> HomeserverClient::Whoami() {
  const std::string segments[] = {"account", "whoami"};
  // The decoder's return type fixes the Record that Get creates and returns.
  return Get(segments, &DecodeWhoamiResponse);
}

tl::expected<JoinedRoomsResponse, RequestFailure> HomeserverClient::JoinedRooms() {
  const std::string segments[] = {"joined_rooms"};
  return Get(segments, &DecodeJoinedRoomsResponse);
}

tl::expected<PowerLevels, RequestFailure> HomeserverClient::RoomPowerLevels(
    std::string_view roomId) {
  // The segments are a temporary that lives until Get has returned, which covers the span Get
  // takes of them.
  return Get(StatePathSegments(roomId, "m.room.power_levels"), &DecodePowerLevels);
}

tl::expected<RoomEncryption, RequestFailure> HomeserverClient::RoomEncryptionState(
    std::string_view roomId) {
  return Get(StatePathSegments(roomId, "m.room.encryption"), &DecodeRoomEncryption);
}

// --- send --------------------------------------------------------------------

tl::expected<SendResponse, RequestFailure> HomeserverClient::SendRoomEvent(
    std::string_view roomId, std::string_view eventType, std::string_view contentJson) {
  // The transaction ID is fixed once, before PerformRequest, so a repeat after a rate limit
  // carries the same one. The homeserver can then recognise the repeat and does not post the event
  // twice.
  const std::vector<std::string> segments =
      SendPathSegments(roomId, eventType, NextTransactionId());
  // Raised before the request, so the event already counts while it is being sent, and still
  // counts if it fails.
  ++eventsBegun_;
  SendResponse response;
  VB_TRY(PerformRequest("PUT", segments, contentJson, DecodeInto(response, &DecodeSendResponse)));
  return response;
}

// --- history ---------------------------------------------------------------

tl::expected<MessagesPage, RequestFailure> HomeserverClient::RoomMessages(
    std::string_view roomId, std::string_view filter, std::optional<std::string_view> from,
    int limit) {
  std::vector<http::QueryParameter> query = {
      {"dir", "b"}, {"filter", std::string(filter)}, {"limit", std::to_string(limit)}};
  // Tests for presence, not content: an empty but given `from` is still sent as a parameter.
  if (from) {
    query.push_back({"from", std::string(*from)});
  }
  MessagesPage page;
  VB_TRY(PerformRequest("GET", MessagesPathSegments(roomId), std::nullopt,
                        DecodeInto(page, &DecodeMessagesPage), query));
  return page;
}

tl::expected<SendResponse, RequestFailure> HomeserverClient::Redact(std::string_view roomId,
                                                                    std::string_view eventId,
                                                                    std::string_view reason) {
  // As for a send, the ID is drawn once for all attempts, and from the same counter.
  const std::vector<std::string> segments =
      RedactPathSegments(roomId, eventId, NextTransactionId());
  ++eventsBegun_;
  SendResponse response;
  VB_TRY(PerformRequest("PUT", segments, RedactRequestBody(reason),
                        DecodeInto(response, &DecodeSendResponse)));
  return response;
}

// The counter separates calls that read the same clock value; the clock separates runs, since each
// new client counts from 1 again. A first call at 1700000000 seconds gives
// vertretungsbot_1700000000000000000_1, and a second at the same instant ends in _2.
std::string HomeserverClient::NextTransactionId() {
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // Atomic increment wraps like the 32-bit counter it is, without overflow.
  const std::int32_t counter = ++transactionCounter_;
  return "vertretungsbot_" + std::to_string(nanoseconds.count()) + "_" + std::to_string(counter);
}

}  // namespace vertretungsbot::matrix
