/*
 * Builds a client in two steps that can each fail: the URL is parsed first, then the HTTP session
 * is created, and the client takes ownership of both.
 */
#include "homeserver/client.hpp"

#include "homeserver/curl_session.hpp"
#include "homeserver/endpoint_url.hpp"
#include "version.hpp"

namespace vertretungsbot::homeserver {

HomeserverClient::HomeserverClient(BaseUrl baseUrl, std::unique_ptr<CurlSession> session)
    : baseUrl_(std::move(baseUrl)), session_(std::move(session)) {}

// Defaulted here because the unique_ptr can only delete a CurlSession where that type is complete.
HomeserverClient::~HomeserverClient() = default;

std::string HomeserverClient::EndpointUrl(std::span<const std::string> segments) const {
  // The qualified name is needed: inside the member, plain EndpointUrl would find the member
  // itself.
  return homeserver::EndpointUrl(baseUrl_, segments);
}

// Reads the environment during this call, so variables changed later do not reach the finished
// client.
Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const Timeouts& timeouts) {
  return CreateClient(homeserverUrl, timeouts, ReadHttpEnvironment());
}

Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const Timeouts& timeouts,
                                                       HttpEnvironment environment) {
  BaseUrl baseUrl;
  VB_TRY_ASSIGN(baseUrl, ParseBaseUrl(homeserverUrl));
  std::unique_ptr<CurlSession> session;
  VB_TRY_ASSIGN(session, CurlSession::Create(timeouts, std::move(environment),
                                             std::string("vertretungsbot/") + kVersion));
  return std::make_unique<HomeserverClient>(std::move(baseUrl), std::move(session));
}

}  // namespace vertretungsbot::homeserver
