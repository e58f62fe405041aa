#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "http/http_environment.hpp"
#include "http/timeouts.hpp"

namespace vertretungsbot::http {

class CurlSession;

// The answer to a POST as the server gave it: its status and body, or where a
// redirect (301, 302, 303, 307 or 308) sends it. None is followed: a 301, 302
// or 303 would take the POST on as a GET without its body, and a caller that
// follows a 307 or 308 counts each request it sends.
struct PostAnswer {
  long status = 0;
  std::string reasonPhrase;  // as the server sent it, possibly empty
  std::string body;
  std::string redirectedTo;  // resolved against the request URL; "" when not redirected

  bool operator==(const PostAnswer&) const = default;
};

// Reads files from a web server (a school's published plan export) with the
// rules of the homeserver's requests: the environment's proxies and
// certificates, the same time-outs and redirects. Its requests share one
// connection where the server allows it.
class DocumentFetcher {
 public:
  // Fails with "failed to set up the HTTP client" when libcurl cannot.
  static Result<std::unique_ptr<DocumentFetcher>> Create(const Timeouts& timeouts,
                                                         HttpEnvironment environment);
  ~DocumentFetcher();
  DocumentFetcher(const DocumentFetcher&) = delete;
  DocumentFetcher& operator=(const DocumentFetcher&) = delete;

  // The body of a GET of `url`, an http or https URL. Credentials in its user
  // information go as Basic authorization to its origin only, never to
  // another a redirect leads to. Fails, the URL named by the caller, with
  // "no host in the URL", "no answer: REASON" (libcurl's), "redirect with an
  // unusable Location header", "stopped after 10 requests in a redirect
  // chain", "the server answered STATUS" for any final status but 2xx, or
  // "failed to read the answer: REASON" when the body broke off.
  Result<std::string> Get(std::string_view url);

  // One POST of `jsonBody` (Content-Type: application/json) to `url`, an
  // http or https URL without user information: exactly one request on the
  // wire, a redirect given back in PostAnswer::redirectedTo. Any status is an
  // answer for the caller to judge. Fails, the URL named by the caller, with
  // "no host in the URL", "a user name or password in the URL", "no answer:
  // REASON", "redirect with an unusable Location header" or "failed to read
  // the answer: REASON".
  Result<PostAnswer> Post(std::string_view url, std::string_view jsonBody);

 private:
  explicit DocumentFetcher(std::unique_ptr<CurlSession> session);
  std::unique_ptr<CurlSession> session_;
};

// `url` without its user information (and fragment), as it is requested;
// the user information goes into `userInfo` (empty when there is none).
std::string WithoutUserInfo(std::string_view url, std::string& userInfo);

}  // namespace vertretungsbot::http
