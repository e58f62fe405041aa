#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "common/result.hpp"
#include "http/base_url.hpp"
#include "http/http_environment.hpp"
#include "http/timeouts.hpp"
#include "matrix/rate_limit.hpp"
#include "matrix/request_failure.hpp"
#include "matrix/responses.hpp"

namespace vertretungsbot::http {
class CurlSession;
}  // namespace vertretungsbot::http

namespace vertretungsbot::matrix {

// The run's client of the homeserver: one base URL, one HTTP handle, the
// credentials of the login. Used from one thread, one request at a time.
class HomeserverClient {
 public:
  HomeserverClient(http::BaseUrl baseUrl, std::unique_ptr<http::CurlSession> session,
                   RateLimitBounds rateLimitBounds = {});
  ~HomeserverClient();
  HomeserverClient(const HomeserverClient&) = delete;
  HomeserverClient& operator=(const HomeserverClient&) = delete;

  // POST .../login with the password; stores the access token and user ID of
  // the answer (each even when empty). Fails with the exchange's
  // RequestFailure, or with "failed to unmarshal response body: ..." when the
  // answer is no login result (a null body among them); then stores nothing.
  tl::expected<LoginResult, RequestFailure> LoginWithPassword(std::string_view user,
                                                              std::string_view password);

  // PUT .../rooms/ROOM/send/TYPE/TXN with `contentJson`, the event content
  // already as JSON text. Fails with the exchange's RequestFailure, or with
  // "failed to unmarshal response body: ..." when the answer is neither an
  // object nor null or has an "event_id" that is no string.
  tl::expected<SendResponse, RequestFailure> SendRoomEvent(std::string_view roomId,
                                                           std::string_view eventType,
                                                           std::string_view contentJson);

  // POST .../logout with the body {} and the held token; the answer's body
  // counts only when its status is an error. Fails with the exchange's
  // RequestFailure; on success the client holds no token any more.
  tl::expected<void, RequestFailure> Logout();

  // Signs in with a token issued elsewhere (a single sign-on, say): it goes
  // with every later request as a login's token would. Sends nothing.
  void UseAccessToken(std::string token) { accessToken_ = std::move(token); }

  // GET .../account/whoami: the account of the held token. Fails with the
  // exchange's RequestFailure, or with "failed to unmarshal response body:
  // ..." when the answer is no whoami answer (DecodeWhoamiResponse).
  tl::expected<WhoamiResponse, RequestFailure> Whoami();

  // GET .../joined_rooms. Fails with the exchange's RequestFailure, or with
  // "failed to unmarshal response body: ..." (DecodeJoinedRoomsResponse).
  tl::expected<JoinedRoomsResponse, RequestFailure> JoinedRooms();

  // GET .../rooms/ROOM/state/m.room.power_levels. Fails with the exchange's
  // RequestFailure (404 M_NOT_FOUND when the room has no such event), or with
  // "failed to unmarshal response body: ..." (DecodePowerLevels).
  tl::expected<PowerLevels, RequestFailure> RoomPowerLevels(std::string_view roomId);

  // GET .../rooms/ROOM/state/m.room.encryption. Fails with the exchange's
  // RequestFailure (404 M_NOT_FOUND for a room without encryption), or with
  // "failed to unmarshal response body: ..." (DecodeRoomEncryption).
  tl::expected<RoomEncryption, RequestFailure> RoomEncryptionState(std::string_view roomId);

  // GET .../rooms/ROOM/messages with dir=b, the filter JSON `filter`, `from`
  // when given and `limit`: a page of the room's events, newest first, that
  // came before `from` (before now without it). Fails with the exchange's
  // RequestFailure, or with "failed to unmarshal response body: ..." when the
  // answer is no messages page (DecodeMessagesPage).
  tl::expected<MessagesPage, RequestFailure> RoomMessages(std::string_view roomId,
                                                          std::string_view filter,
                                                          std::optional<std::string_view> from,
                                                          int limit);

  // PUT .../rooms/ROOM/redact/EVENT/TXN with {"reason":REASON}, the
  // transaction ID formed as for a send. Fails with the exchange's
  // RequestFailure (404 M_NOT_FOUND for an unknown event, 403 M_FORBIDDEN
  // when the account's level is too low), or with "failed to unmarshal
  // response body: ..." as SendRoomEvent does.
  tl::expected<SendResponse, RequestFailure> Redact(std::string_view roomId,
                                                    std::string_view eventId,
                                                    std::string_view reason);

  // How the client waits out a rate limit and where its lines go (see
  // rate_limit.hpp); every request of the client after this call.
  void WaitOutRateLimits(RateLimitWaiting waiting) { rateLimitWaiting_ = std::move(waiting); }

  // From now on the bound of all waits grows with every event the client
  // sends (RateLimitBounds::grows): for a run into many rooms.
  void LetRateLimitBoundGrow() { rateLimitBounds_.grows = true; }

  // All the waits for rate limits so far.
  std::chrono::milliseconds RateLimitWaited() const { return rateLimitWaited_; }

  bool HasAccessToken() const { return !accessToken_.empty(); }

  // The homeserver's address as the requests use it, any password as "***".
  std::string ShownBaseUrl() const;

  // The login's user ID; empty before a login, or after one whose answer had none.
  const std::string& UserId() const { return userId_; }

 private:
  // Decodes the body of a 2xx answer into its record.
  using ResponseTarget = std::function<Result<void>(std::string_view body)>;

  // The target that stores what `decode` makes of the body in `record`.
  template <typename Record>
  static ResponseTarget DecodeInto(Record& record, Result<Record> (*decode)(std::string_view)) {
    return [&record, decode](std::string_view body) -> Result<void> {
      VB_TRY_ASSIGN(record, decode(body));
      return {};
    };
  }

  // One request: exchanges as PerformExchange makes them, the same again
  // after each rate limit that DecideRetry waits out. Fails as the last
  // exchange did; a rate limit beyond the bounds notes GiveUpLine first.
  tl::expected<void, RequestFailure> PerformRequest(
      std::string_view method, std::span<const std::string> segments,
      std::optional<std::string_view> body, const ResponseTarget& target,
      std::span<const http::QueryParameter> query = {});

  // A line of the rate limits, to where rateLimitWaiting_ sends it.
  void Note(std::string_view line) const;

  // One complete exchange: `method` on the endpoint of `segments`, with
  // `body` as JSON when given, redirects followed, the body of a 2xx answer
  // given to `target` when there is one. Fails with "request error: ..." when
  // no answer arrived or the request could not be sent, "failed to read response body: ..." when
  // the body broke off, "failed to unmarshal response body: ..." when `target` refused it, and the
  // status forms of RequestFailure for any other status. `query` goes into the URL beside the
  // configured query, never into failure texts.
  tl::expected<void, RequestFailure> PerformExchange(std::string_view method,
                                                     std::span<const std::string> segments,
                                                     std::optional<std::string_view> body,
                                                     const ResponseTarget& target,
                                                     std::span<const http::QueryParameter> query);

  // A GET of `segments` whose answer `decode` reads.
  template <typename Record>
  tl::expected<Record, RequestFailure> Get(std::span<const std::string> segments,
                                           Result<Record> (*decode)(std::string_view)) {
    Record record;
    VB_TRY(PerformRequest("GET", segments, std::nullopt, DecodeInto(record, decode)));
    return record;
  }

  // "vertretungsbot_NANOSECONDS_N": the wall clock in nanoseconds since the
  // epoch and the transaction counter after its atomic increment (1 first),
  // so that two events of one client never share an identifier.
  std::string NextTransactionId();

  http::BaseUrl baseUrl_;
  std::unique_ptr<http::CurlSession> session_;
  std::string userId_;
  std::string accessToken_;
  std::atomic<std::int32_t> transactionCounter_{0};
  RateLimitBounds rateLimitBounds_;
  RateLimitWaiting rateLimitWaiting_;
  std::chrono::milliseconds rateLimitWaited_{0};
  bool rateLimited_ = false;  // the first wait's line is written
  int eventsBegun_ = 0;       // sends and redactions, each counted once at its first attempt
};

// Creates the run's client from the configured homeserver URL, with the
// proxy and certificate settings of the process environment. Sends nothing.
// Fails with 'parse "TEXT": REASON' when the text is no URI reference, or
// when libcurl cannot be set up.
Result<std::unique_ptr<HomeserverClient>> CreateClient(
    std::string_view homeserverUrl, const http::Timeouts& timeouts = http::Timeouts{});

// The same with the environment given, for tests.
Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const http::Timeouts& timeouts,
                                                       http::HttpEnvironment environment);

}  // namespace vertretungsbot::matrix
