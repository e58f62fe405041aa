#include "http/fetch.hpp"

#include <chrono>
#include <optional>
#include <utility>

#include "http/basic_auth.hpp"
#include "http/curl_session.hpp"
#include "http/curl_url_parts.hpp"
#include "http/redirect.hpp"
#include "http/status_text.hpp"
#include "version.hpp"

namespace vertretungsbot::http {

std::string WithoutUserInfo(std::string_view url, std::string& userInfo) {
  userInfo.clear();
  url = url.substr(0, url.find('#'));
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) {
    return std::string(url);
  }
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = std::min(url.find_first_of("/?", authorityStart), url.size());
  const std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    return std::string(url);
  }
  userInfo = std::string(authority.substr(0, at));
  return std::string(url.substr(0, authorityStart)) +
         std::string(url.substr(authorityStart + at + 1));
}

DocumentFetcher::DocumentFetcher(std::unique_ptr<CurlSession> session)
    : session_(std::move(session)) {}

DocumentFetcher::~DocumentFetcher() = default;

Result<std::unique_ptr<DocumentFetcher>> DocumentFetcher::Create(const Timeouts& timeouts,
                                                                 HttpEnvironment environment) {
  std::unique_ptr<CurlSession> session;
  VB_TRY_ASSIGN(session, CurlSession::Create(timeouts, std::move(environment),
                                             std::string("vertretungsbot/") + kVersion));
  return std::unique_ptr<DocumentFetcher>(new DocumentFetcher(std::move(session)));
}

Result<std::string> DocumentFetcher::Get(std::string_view url) {
  std::string userInfo;
  HopRequest hop;
  hop.method = "GET";
  hop.url = WithoutUserInfo(url, userInfo);
  const std::optional<Origin> origin = OriginOf(hop.url);
  if (!origin || origin->host.empty()) {
    return Fail("no host in the URL");
  }
  if (!userInfo.empty()) {
    hop.authorization = BasicAuthorization(userInfo);
  }
  hop.deadline = std::chrono::steady_clock::now() + session_->ExchangeLimit();
  for (int requests = 1;; ++requests) {
    HopResponse response = session_->Exchange(hop);
    if (response.failure && response.failure->kind != TransportFailure::Kind::kBodyBrokeOff) {
      return Fail("no answer: " + response.failure->reason);
    }
    if (response.hasLocation && FollowRedirect(response.statusCode, hop.method)) {
      if (response.redirectUrl.empty()) {
        return Fail("redirect with an unusable Location header");
      }
      if (requests == kMaxRequestsPerChain) {
        return Fail("stopped after " + std::to_string(kMaxRequestsPerChain) +
                    " requests in a redirect chain");
      }
      // Credentials stay with the origin they were given for.
      if (OriginOf(response.redirectUrl) != origin) {
        hop.authorization.clear();
      }
      hop.url = std::move(response.redirectUrl);
      continue;
    }
    if (response.failure) {
      return Fail("failed to read the answer: " + response.failure->reason);
    }
    if (response.statusCode < 200 || response.statusCode > 299) {
      return Fail("the server answered " + StatusText(response.statusCode, response.reasonPhrase));
    }
    return std::move(response.body);
  }
}

Result<PostAnswer> DocumentFetcher::Post(std::string_view url, std::string_view jsonBody) {
  std::string userInfo;
  HopRequest hop;
  hop.method = "POST";
  hop.url = WithoutUserInfo(url, userInfo);
  hop.body = jsonBody;
  const std::optional<Origin> origin = OriginOf(hop.url);
  if (!origin || origin->host.empty()) {
    return Fail("no host in the URL");
  }
  if (!userInfo.empty()) {
    return Fail("a user name or password in the URL");
  }
  hop.deadline = std::chrono::steady_clock::now() + session_->ExchangeLimit();
  HopResponse response = session_->Exchange(hop);
  if (response.failure && response.failure->kind != TransportFailure::Kind::kBodyBrokeOff) {
    return Fail("no answer: " + response.failure->reason);
  }
  PostAnswer answer;
  answer.status = response.statusCode;
  answer.reasonPhrase = std::move(response.reasonPhrase);
  if (response.hasLocation && FollowRedirect(response.statusCode, hop.method)) {
    if (response.redirectUrl.empty()) {
      return Fail("redirect with an unusable Location header");
    }
    answer.redirectedTo = std::move(response.redirectUrl);
    return answer;
  }
  if (response.failure) {
    return Fail("failed to read the answer: " + response.failure->reason);
  }
  answer.body = std::move(response.body);
  return answer;
}

}  // namespace vertretungsbot::http
