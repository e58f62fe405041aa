/*
 * Carries out one API call: it sends the request, follows redirects in a loop and turns the final
 * answer into success or a RequestFailure. The hop holds what is sent next and changes with each
 * redirect, while the method and path in failures stay those of the original call. The access
 * token set by a login decides which credentials go out.
 */
#include <chrono>

#include "homeserver/basic_auth.hpp"
#include "homeserver/client.hpp"
#include "homeserver/curl_session.hpp"
#include "homeserver/curl_url_parts.hpp"
#include "homeserver/endpoint_url.hpp"
#include "homeserver/redirect.hpp"
#include "homeserver/status_text.hpp"

namespace vertretungsbot::homeserver {
namespace {

// ":8080" has no host. A text starting with "[" is an IP literal, whose own colons must not be
// taken for the port separator.
bool HasHost(const BaseUrl& base) {
  std::string_view host = base.hostPort;
  if (!host.empty() && host.front() != '[') {
    host = host.substr(0, host.find(':'));
  }
  return !host.empty();
}

RequestFailure FailureWithCause(std::string message, std::string cause, std::string_view method,
                                std::string path) {
  RequestFailure failure;
  failure.message = std::move(message);
  failure.cause = std::move(cause);
  failure.method = std::string(method);
  failure.path = std::move(path);
  return failure;
}

}  // namespace

tl::expected<void, RequestFailure> HomeserverClient::PerformRequest(
    std::string_view method, std::span<const std::string> segments,
    std::optional<std::string_view> body, const ResponseTarget& target) {
  const std::string path = EndpointPath(baseUrl_, segments);
  std::string shownUrl = homeserver::EndpointUrl(baseUrl_, segments, UserInfoForm::kPasswordHidden);
  if (!HasHost(baseUrl_)) {
    return tl::unexpected(RequestError(method, path, shownUrl, "no host in request URL"));
  }

  HopRequest hop;
  hop.method = std::string(method);
  hop.url = homeserver::EndpointUrl(baseUrl_, segments, UserInfoForm::kOmitted);
  hop.body = body;
  // The token takes precedence over the URL's user information, which serves before a login and
  // again once a logout has cleared the token.
  if (!accessToken_.empty()) {
    hop.authorization = "Bearer " + accessToken_;
  } else if (baseUrl_.userInfo) {
    hop.authorization = BasicAuthorization(*baseUrl_.userInfo);
  }
  // Set once before the loop, so all requests of a redirect chain share one time limit.
  hop.deadline = std::chrono::steady_clock::now() + session_->ExchangeLimit();

  // Kept apart because redirects overwrite hop.url, while origins are compared with the very first
  // one.
  const std::string firstUrl = hop.url;
  std::optional<Origin> firstOrigin;
  for (int requests = 1;; ++requests) {
    HopResponse response = session_->Exchange(hop);
    if (response.failure == HopResponse::Failure::kNoResponse) {
      return tl::unexpected(RequestError(method, path, shownUrl, response.reason));
    }

    // A redirect status without a Location, or one that FollowRedirect declines, is handled below
    // as a final answer.
    const std::optional<RedirectStep> redirect =
        response.hasLocation ? FollowRedirect(response.statusCode, hop.method) : std::nullopt;
    if (redirect) {
      // The body of a redirect is not read for anything, so a break in it
      // does not stop the chain.
      if (response.redirectUrl.empty()) {
        return tl::unexpected(
            RequestError(method, path, shownUrl, "redirect with an unusable Location header"));
      }
      // From here on, failures name the address the chain has reached, with any password hidden.
      shownUrl = HidePassword(response.redirectUrl);
      // The count includes the first request. At the limit the next hop is not sent, even though
      // its address is known.
      if (requests == kMaxRequestsPerChain) {
        return tl::unexpected(RequestError(method, path, shownUrl,
                                           "stopped after " + std::to_string(kMaxRequestsPerChain) +
                                               " requests in a redirect chain"));
      }
      // Credentials stay with the origin they were meant for, for the rest
      // of the chain.
      if (!firstOrigin) {
        firstOrigin = OriginOf(firstUrl);
      }
      const std::optional<Origin> nextOrigin = OriginOf(response.redirectUrl);
      // An origin that cannot be read counts as foreign. Cleared credentials are not restored,
      // even if a later hop leads back to the first origin.
      if (!firstOrigin || !nextOrigin || *firstOrigin != *nextOrigin) {
        hop.authorization.clear();
      }
      hop.url = std::move(response.redirectUrl);
      hop.method = redirect->method;
      if (!redirect->keepsBody) {
        hop.body.reset();
      }
      continue;
    }

    // Checked before the status, so an answer cut short is reported as a read failure even when
    // its status is an error.
    if (response.failure == HopResponse::Failure::kBody) {
      return tl::unexpected(
          FailureWithCause("failed to read response body", response.reason, method, path));
    }
    if (response.statusCode >= 200 && response.statusCode <= 299) {
      // A call without a target, such as the logout, succeeds on the status alone.
      if (target) {
        if (Result<void> decoded = target(response.body); !decoded) {
          return tl::unexpected(FailureWithCause("failed to unmarshal response body",
                                                 decoded.error().Text(), method, path));
        }
      }
      return {};
    }
    RequestFailure failure;
    failure.method = std::string(method);
    failure.path = path;
    failure.statusCode = response.statusCode;
    failure.statusText = StatusText(response.statusCode, response.reasonPhrase);
    failure.matrixError = DecodeMatrixError(response.body);
    return tl::unexpected(std::move(failure));
  }
}

}  // namespace vertretungsbot::homeserver
