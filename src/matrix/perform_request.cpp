#include <chrono>
#include <thread>

#include "http/basic_auth.hpp"
#include "http/curl_session.hpp"
#include "http/curl_url_parts.hpp"
#include "http/redirect.hpp"
#include "http/status_text.hpp"
#include "matrix/client.hpp"
#include "matrix/endpoint_url.hpp"
#include "matrix/rate_limit.hpp"

namespace vertretungsbot::matrix {
namespace {

bool HasHost(const http::BaseUrl& base) {
  std::string_view host = base.hostPort;
  if (!host.empty() && host.front() != '[') {
    host = host.substr(0, host.find(':'));
  }
  return !host.empty();
}

// One exchange as its failures name it, and how far its redirects have come.
struct Chain {
  std::string_view method;  // as the caller gave it, whatever the redirects make of it
  std::string path;         // of the first request, decoded
  std::string shownUrl;     // of the latest request, with any password hidden
  std::string firstUrl;
  std::optional<http::Origin> firstOrigin;  // of firstUrl, read at the first redirect
  int requests = 1;

  RequestFailure Transport(const http::TransportFailure& failure) const {
    return TransportFailed(failure, method, path, shownUrl);
  }

  // A redirect chain that ends without an answer to use.
  RequestFailure NoResponse(std::string reason) const {
    return Transport({http::TransportFailure::Kind::kNoResponse, std::move(reason)});
  }

  RequestFailure Undecodable(std::string message, std::string cause) const {
    RequestFailure failure = Bare();
    failure.kind = RequestFailure::Kind::kUndecodable;
    failure.message = std::move(message);
    failure.cause = std::move(cause);
    return failure;
  }

  RequestFailure ErrorStatus(const http::HopResponse& response) const {
    RequestFailure failure = Bare();
    failure.kind = RequestFailure::Kind::kStatus;
    failure.statusCode = response.statusCode;
    failure.statusText = http::StatusText(response.statusCode, response.reasonPhrase);
    failure.matrixError = DecodeMatrixError(response.body);
    failure.retryAfter = DecodeRetryAfter(response.body, response.retryAfter);
    return failure;
  }

  // What every failure of the exchange names.
  RequestFailure Bare() const {
    RequestFailure failure;
    failure.method = std::string(method);
    failure.path = path;
    return failure;
  }
};

// Turns `hop` into the request that follows the redirect answer `response`,
// or fails where the chain ends.
tl::expected<void, RequestFailure> FollowRedirectAnswer(http::HopRequest& hop,
                                                        http::HopResponse& response,
                                                        const http::RedirectStep& step,
                                                        Chain& chain) {
  // No target: the Location names nothing usable, or the answer broke off
  // before its end, and libcurl resolves no target for an incomplete one.
  if (response.redirectUrl.empty()) {
    return tl::unexpected(chain.NoResponse("redirect with an unusable Location header"));
  }
  chain.shownUrl = http::HidePassword(response.redirectUrl);
  if (chain.requests == http::kMaxRequestsPerChain) {
    return tl::unexpected(chain.NoResponse("stopped after " +
                                           std::to_string(http::kMaxRequestsPerChain) +
                                           " requests in a redirect chain"));
  }
  ++chain.requests;
  // Credentials stay with the origin they were meant for, for the rest of the
  // chain.
  if (!chain.firstOrigin) {
    chain.firstOrigin = http::OriginOf(chain.firstUrl);
  }
  const std::optional<http::Origin> nextOrigin = http::OriginOf(response.redirectUrl);
  if (!chain.firstOrigin || !nextOrigin || *chain.firstOrigin != *nextOrigin) {
    hop.authorization.clear();
  }
  hop.url = std::move(response.redirectUrl);
  hop.method = step.method;
  if (!step.keepsBody) {
    hop.body.reset();
  }
  return {};
}

}  // namespace

tl::expected<void, RequestFailure> HomeserverClient::PerformRequest(
    std::string_view method, std::span<const std::string> segments,
    std::optional<std::string_view> body, const ResponseTarget& target,
    std::span<const http::QueryParameter> query) {
  for (;;) {
    tl::expected<void, RequestFailure> outcome =
        PerformExchange(method, segments, body, target, query);
    if (outcome) {
      return outcome;
    }
    const RetryDecision decision =
        DecideRetry(outcome.error(), rateLimitWaited_, rateLimitBounds_, eventsBegun_);
    if (decision.kind == RetryDecision::Kind::kFail) {
      return outcome;
    }
    if (decision.kind == RetryDecision::Kind::kGiveUp) {
      Note(GiveUpLine(decision.wait, rateLimitWaited_, rateLimitBounds_));
      return outcome;
    }
    if (!rateLimited_) {
      rateLimited_ = true;
      Note(FirstWaitLine(outcome.error(), decision.wait, rateLimitBounds_));
    }
    rateLimitWaited_ += decision.wait;
    if (rateLimitWaiting_.sleep) {
      rateLimitWaiting_.sleep(decision.wait);
    } else {
      std::this_thread::sleep_for(decision.wait);
    }
  }
}

void HomeserverClient::Note(std::string_view line) const {
  if (rateLimitWaiting_.note) {
    rateLimitWaiting_.note(line);
  }
}

tl::expected<void, RequestFailure> HomeserverClient::PerformExchange(
    std::string_view method, std::span<const std::string> segments,
    std::optional<std::string_view> body, const ResponseTarget& target,
    std::span<const http::QueryParameter> query) {
  Chain chain;
  chain.method = method;
  chain.path = EndpointPath(baseUrl_, segments);
  chain.shownUrl = matrix::EndpointUrl(baseUrl_, segments, UserInfoForm::kPasswordHidden, query);
  if (!HasHost(baseUrl_)) {
    return tl::unexpected(chain.Transport({http::TransportFailure::Kind::kNotSent,
                                           "no host in request URL", http::Obstacle::kNoHost}));
  }

  http::HopRequest hop;
  hop.method = std::string(method);
  hop.url = matrix::EndpointUrl(baseUrl_, segments, UserInfoForm::kOmitted, query);
  hop.body = body;
  if (!accessToken_.empty()) {
    hop.authorization = "Bearer " + accessToken_;
  } else if (baseUrl_.userInfo) {
    hop.authorization = http::BasicAuthorization(*baseUrl_.userInfo);
  }
  hop.deadline = std::chrono::steady_clock::now() + session_->ExchangeLimit();
  chain.firstUrl = hop.url;

  for (;;) {
    http::HopResponse response = session_->Exchange(hop);
    if (response.failure && response.failure->kind != http::TransportFailure::Kind::kBodyBrokeOff) {
      return tl::unexpected(chain.Transport(*response.failure));
    }
    if (const std::optional<http::RedirectStep> redirect =
            response.hasLocation ? http::FollowRedirect(response.statusCode, hop.method)
                                 : std::nullopt) {
      VB_TRY(FollowRedirectAnswer(hop, response, *redirect, chain));
      continue;
    }
    // A redirect is followed whatever became of its body; any other answer
    // whose body broke off fails here.
    if (response.failure) {
      return tl::unexpected(chain.Transport(*response.failure));
    }
    if (response.statusCode >= 200 && response.statusCode <= 299) {
      if (target) {
        if (Result<void> decoded = target(response.body); !decoded) {
          return tl::unexpected(
              chain.Undecodable("failed to unmarshal response body", decoded.error().Text()));
        }
      }
      return {};
    }
    return tl::unexpected(chain.ErrorStatus(response));
  }
}

}  // namespace vertretungsbot::matrix
