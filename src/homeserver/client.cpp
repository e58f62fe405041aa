#include "homeserver/client.hpp"

#include "homeserver/curl_session.hpp"
#include "homeserver/endpoint_url.hpp"
#include "version.hpp"

namespace vertretungsbot::homeserver {

HomeserverClient::HomeserverClient(BaseUrl baseUrl, std::unique_ptr<CurlSession> session)
    : baseUrl_(std::move(baseUrl)), session_(std::move(session)) {}

HomeserverClient::~HomeserverClient() = default;

std::string HomeserverClient::EndpointUrl(std::span<const std::string> segments) const {
  return homeserver::EndpointUrl(baseUrl_, segments);
}

Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const Timeouts& timeouts) {
  return CreateClient(homeserverUrl, timeouts, ReadHttpEnvironment());
}

Result<std::unique_ptr<HomeserverClient>> CreateClient(std::string_view homeserverUrl,
                                                       const Timeouts& timeouts,
                                                       HttpEnvironment environment) {
  Result<BaseUrl> baseUrl = ParseBaseUrl(homeserverUrl);
  if (!baseUrl) {
    return tl::unexpected(baseUrl.error());
  }
  Result<std::unique_ptr<CurlSession>> session = CurlSession::Create(
      timeouts, std::move(environment), std::string("vertretungsbot/") + kVersion);
  if (!session) {
    return tl::unexpected(session.error());
  }
  return std::make_unique<HomeserverClient>(std::move(*baseUrl), std::move(*session));
}

}  // namespace vertretungsbot::homeserver
