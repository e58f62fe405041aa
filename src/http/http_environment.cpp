#include "http/http_environment.hpp"

#include <cstdlib>

namespace vertretungsbot::http {
namespace {

std::string FirstSet(const EnvironmentLookup& lookup, const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* value = lookup(name);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

HttpEnvironment ReadHttpEnvironment(const EnvironmentLookup& lookup) {
  HttpEnvironment environment;
  const char* requestMethod = lookup("REQUEST_METHOD");
  if (requestMethod == nullptr || *requestMethod == '\0') {
    environment.httpProxy = FirstSet(lookup, "HTTP_PROXY", "http_proxy");
  }
  environment.httpsProxy = FirstSet(lookup, "HTTPS_PROXY", "https_proxy");
  environment.noProxy = FirstSet(lookup, "NO_PROXY", "no_proxy");
  const char* caFile = lookup("SSL_CERT_FILE");
  environment.caFile = caFile != nullptr ? caFile : "";
  const char* caDirectory = lookup("SSL_CERT_DIR");
  environment.caDirectory = caDirectory != nullptr ? caDirectory : "";
  return environment;
}

HttpEnvironment ReadHttpEnvironment() {
  return ReadHttpEnvironment([](const char* name) { return std::getenv(name); });
}

const std::string& ProxyFor(const HttpEnvironment& environment, std::string_view scheme) {
  static const std::string kDirect;
  if (scheme == "http") {
    return environment.httpProxy;
  }
  if (scheme == "https") {
    return environment.httpsProxy;
  }
  return kDirect;
}

}  // namespace vertretungsbot::http
