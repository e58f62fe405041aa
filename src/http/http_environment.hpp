#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vertretungsbot::http {

// What the HTTP client takes from the process environment.
struct HttpEnvironment {
  std::string httpProxy;    // for http URLs; empty for none
  std::string httpsProxy;   // for https URLs; empty for none
  std::string noProxy;      // hosts reached directly, comma-separated
  std::string caFile;       // trusted roots in place of the system's bundle
  std::string caDirectory;  // trusted roots in place of the system's directory
};

// Returns the value of an environment variable, or nullptr when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

// Reads HTTP_PROXY, HTTPS_PROXY, NO_PROXY (upper case first, then lower case;
// an empty value counts as unset), SSL_CERT_FILE and SSL_CERT_DIR. Under CGI
// (REQUEST_METHOD set) HTTP_PROXY and http_proxy are ignored: there a client
// can set HTTP_PROXY through its "Proxy" request header.
HttpEnvironment ReadHttpEnvironment(const EnvironmentLookup& lookup);
HttpEnvironment ReadHttpEnvironment();

// The proxy for a request URL with `scheme`: "" means a direct connection.
const std::string& ProxyFor(const HttpEnvironment& environment, std::string_view scheme);

}  // namespace vertretungsbot::http
