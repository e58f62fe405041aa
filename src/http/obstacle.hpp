#pragma once

namespace vertretungsbot::http {

// What stood in the way of a request that got no answer or was not sent,
// where an admin can act on it; kUnnamed for the rest.
enum class Obstacle {
  kUnnamed,
  kNoHost,                // the URL names no host (not sent)
  kHeaderValue,           // a header value holds a line break (not sent)
  kUntrustedCertificate,  // from a CA this machine does not trust, or self-signed
  kExpiredCertificate,    // expired, or not valid yet
  kCertificateName,       // for another name than the URL's host
  kRefusedCertificate,    // refused for another reason
  kTrustFile,             // SSL_CERT_FILE names no usable file of CA certificates
};

}  // namespace vertretungsbot::http
