#include "http/curl_session.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "common/ascii.hpp"
#include "http/redirect_target.hpp"
#include "http/response_head.hpp"

namespace vertretungsbot::http {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest wait in one poll: the phase limits below are checked at least
// this often.
constexpr milliseconds kMaxPollWait{1000};

void InitialiseLibcurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long Milliseconds(milliseconds duration) { return static_cast<long>(duration.count()); }

std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

std::string SchemeOf(std::string_view url) { return AsciiLowered(url.substr(0, url.find("://"))); }

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

}  // namespace

struct CurlSession::State {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  Timeouts timeouts;
  HttpEnvironment environment;
  std::string userAgent;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // The sockets libcurl opened, with the number of the request that opened
  // them: only a connection of the current request can be in its handshake.
  struct OwnSocket {
    curl_socket_t fd;
    unsigned request;
  };
  std::vector<OwnSocket> sockets;
  unsigned request = 0;

  // Recorded by the callbacks during one request.
  bool readyToSend = false;
  std::optional<std::string> refusedRetry;  // why libcurl wanted to send again
  bool bodyTooLarge = false;                // more than kMaxAnswerBytes came
  ResponseHead head;
  std::string body;

  ~State() {
    if (multi != nullptr && easy != nullptr) {
      curl_multi_remove_handle(multi, easy);
    }
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
    if (multi != nullptr) {
      curl_multi_cleanup(multi);
    }
  }

  void BeginRequest() {
    ++request;
    errorBuffer[0] = '\0';
    readyToSend = false;
    refusedRetry.reset();
    bodyTooLarge = false;
    head = {};
    body.clear();
  }

  bool OwnConnectionEstablished() const {
    for (const OwnSocket& socket : sockets) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      if (socket.request == request &&
          getpeername(socket.fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        return true;
      }
    }
    return false;
  }
};

namespace {

using State = CurlSession::State;

size_t OnHeader(char* data, size_t size, size_t count, void* userdata) {
  static_cast<State*>(userdata)->head.Read(std::string_view(data, size * count));
  return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* userdata) {
  State& state = *static_cast<State*>(userdata);
  if (size * count > kMaxAnswerBytes - state.body.size()) {
    state.bodyTooLarge = true;
    return 0;  // libcurl ends the transfer
  }
  state.body.append(data, size * count);
  return size * count;
}

// Called once the connection is ready for the request: connected, tunnelled
// and through the TLS handshake, or reused.
int OnReadyToSend(void* userdata, char*, char*, int, int) {
  static_cast<State*>(userdata)->readyToSend = true;
  return CURL_PREREQFUNC_OK;
}

curl_socket_t OnOpenSocket(void* userdata, curlsocktype purpose, curl_sockaddr* address) {
  auto& state = *static_cast<State*>(userdata);
  if (purpose == CURLSOCKTYPE_IPCXN && state.readyToSend) {
    // libcurl sends a request again on a fresh connection when a reused one
    // ended without an answer; the request may have reached the server, and
    // a request is never sent twice.
    state.refusedRetry =
        state.errorBuffer[0] != '\0' ? state.errorBuffer : "Empty reply from server";
    return CURL_SOCKET_BAD;
  }
  const int fd = socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd < 0) {
    return CURL_SOCKET_BAD;
  }
  if (purpose == CURLSOCKTYPE_IPCXN) {
    state.sockets.push_back({fd, state.request});
  }
  return fd;
}

int OnCloseSocket(void* userdata, curl_socket_t fd) {
  auto& sockets = static_cast<State*>(userdata)->sockets;
  std::erase_if(sockets, [fd](const State::OwnSocket& socket) { return socket.fd == fd; });
  return close(fd);
}

// Sets the options that hold for every request of the session.
CURLcode ConfigureSession(State& state) {
  CURL* easy = state.easy;
  const HttpEnvironment& environment = state.environment;
  const CURLcode codes[] = {
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L),
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.errorBuffer),
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader),
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state),
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody),
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state),
      curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnReadyToSend),
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, &state),
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket),
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &state),
      curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket),
      curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &state),
      // Redirects are followed by the caller, which decides where the
      // credentials may go.
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L),
      curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L),
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L),
      curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L),
      curl_easy_setopt(easy, CURLOPT_USERAGENT, state.userAgent.c_str()),
      // The connect phase of libcurl ends after the TLS handshake; both own
      // limits are enforced in Exchange, this is only the backstop.
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       Milliseconds(state.timeouts.connect + state.timeouts.tlsHandshake)),
      // Room IDs may be "." or ".."; they travel as they are.
      curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L),
      curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L),
      // The Authorization header goes to the server, never into a CONNECT.
      curl_easy_setopt(easy, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE)),
  };
  for (const CURLcode code : codes) {
    if (code != CURLE_OK) {
      return code;
    }
  }
  // libcurl reads neither SSL_CERT_FILE nor SSL_CERT_DIR by itself.
  const std::pair<CURLoption, const std::string*> roots[] = {
      {CURLOPT_CAINFO, &environment.caFile},
      {CURLOPT_PROXY_CAINFO, &environment.caFile},
      {CURLOPT_CAPATH, &environment.caDirectory},
      {CURLOPT_PROXY_CAPATH, &environment.caDirectory},
  };
  for (const auto& [option, location] : roots) {
    if (location->empty()) {
      continue;
    }
    if (const CURLcode code = curl_easy_setopt(easy, option, location->c_str()); code != CURLE_OK) {
      return code;
    }
  }
  return CURLE_OK;
}

void SetMethodAndBody(CURL* easy, const HopRequest& request) {
  const bool isGet = request.method == "GET";
  const bool isPost = request.method == "POST";
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, isGet || isPost ? nullptr : request.method.c_str());
  if (request.body) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
}

HeaderList RequestHeaders(const HopRequest& request) {
  curl_slist* list = nullptr;
  // An empty value removes what libcurl would add by itself.
  list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  if (request.body) {
    list = curl_slist_append(list, "Content-Type: application/json");
  }
  if (!request.authorization.empty()) {
    list = curl_slist_append(list, ("Authorization: " + request.authorization).c_str());
  }
  return HeaderList(list);
}

HopResponse NoResponse(std::string reason,
                       TransportFailure::Kind kind = TransportFailure::Kind::kNoResponse,
                       Obstacle obstacle = Obstacle::kUnnamed) {
  HopResponse response;
  response.failure = TransportFailure{kind, std::move(reason), obstacle};
  return response;
}

std::string TimedOutText(const char* what, milliseconds limit) {
  return std::string(what) + " timed out after " + std::to_string(limit.count()) + " ms";
}

// Drives the added transfer to its end. Returns the failure of a limit of
// its own or of the multi interface; libcurl's own outcome goes to `result`.
std::optional<std::string> RunTransfer(State& state, Clock::time_point start, CURLcode& result) {
  std::optional<Clock::time_point> connectedAt;
  for (;;) {
    int running = 0;
    if (const CURLMcode code = curl_multi_perform(state.multi, &running); code != CURLM_OK) {
      return curl_multi_strerror(code);
    }
    if (running == 0) {
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(state.multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          result = message->data.result;
        }
      }
      return std::nullopt;
    }
    // libcurl counts the TLS handshake to its connect phase; the two limits
    // are kept apart here.
    const Clock::time_point now = Clock::now();
    Clock::time_point phaseDeadline = Clock::time_point::max();
    if (!state.readyToSend) {
      if (!connectedAt && state.OwnConnectionEstablished()) {
        connectedAt = now;
      }
      if (!connectedAt) {
        phaseDeadline = start + state.timeouts.connect;
        if (now >= phaseDeadline) {
          return TimedOutText("connect", state.timeouts.connect);
        }
      } else {
        phaseDeadline = *connectedAt + state.timeouts.tlsHandshake;
        if (now >= phaseDeadline) {
          return TimedOutText("TLS handshake", state.timeouts.tlsHandshake);
        }
      }
    }
    long curlWait = -1;
    curl_multi_timeout(state.multi, &curlWait);
    milliseconds wait = curlWait >= 0 ? milliseconds(curlWait) : kMaxPollWait;
    if (phaseDeadline != Clock::time_point::max()) {
      wait = std::min(wait, std::chrono::ceil<milliseconds>(phaseDeadline - now));
    }
    wait = std::clamp(wait, milliseconds(0), kMaxPollWait);
    curl_multi_poll(state.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
}

// What a certificate verification result of OpenSSL (X509_V_ERR_*, numbered
// as OpenSSL 3 numbers them) says an admin can act on. libcurl checks the
// host name itself once the chain verified, and then reports 0 or
// X509_V_ERR_UNSPECIFIED.
Obstacle CertificateObstacleOf(long verifyResult) {
  switch (verifyResult) {
    case 0:   // X509_V_OK: the chain held, the name did not
    case 1:   // X509_V_ERR_UNSPECIFIED: the same, as libcurl 7.88 reports it
    case 62:  // X509_V_ERR_HOSTNAME_MISMATCH
    case 64:  // X509_V_ERR_IP_ADDRESS_MISMATCH
      return Obstacle::kCertificateName;
    case 2:   // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT
    case 18:  // X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT
    case 19:  // X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN
    case 20:  // X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY
    case 21:  // X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE
      return Obstacle::kUntrustedCertificate;
    case 9:   // X509_V_ERR_CERT_NOT_YET_VALID
    case 10:  // X509_V_ERR_CERT_HAS_EXPIRED
      return Obstacle::kExpiredCertificate;
    default:
      return Obstacle::kRefusedCertificate;
  }
}

// What the TLS library held against the server's certificate, from its
// verification result; kUnnamed for a failure that is no certificate's.
Obstacle CertificateObstacle(CURL* easy, CURLcode result) {
  if (result == CURLE_SSL_CACERT_BADFILE) {
    return Obstacle::kTrustFile;
  }
  if (result != CURLE_PEER_FAILED_VERIFICATION) {
    return Obstacle::kUnnamed;
  }
  long verifyResult = 0;
  curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
  return CertificateObstacleOf(verifyResult);
}

}  // namespace

CurlSession::CurlSession(std::unique_ptr<State> state) : state_(std::move(state)) {}

CurlSession::~CurlSession() = default;

Result<std::unique_ptr<CurlSession>> CurlSession::Create(const Timeouts& timeouts,
                                                         HttpEnvironment environment,
                                                         std::string userAgent) {
  InitialiseLibcurlOnce();
  auto state = std::make_unique<State>();
  state->timeouts = timeouts;
  state->environment = std::move(environment);
  state->userAgent = std::move(userAgent);
  state->multi = curl_multi_init();
  state->easy = curl_easy_init();
  if (state->multi == nullptr || state->easy == nullptr) {
    return Fail("failed to set up the HTTP client");
  }
  if (const CURLcode code = ConfigureSession(*state); code != CURLE_OK) {
    return Fail(std::string("failed to set up the HTTP client: ") + curl_easy_strerror(code));
  }
  return std::unique_ptr<CurlSession>(new CurlSession(std::move(state)));
}

std::chrono::milliseconds CurlSession::ExchangeLimit() const { return state_->timeouts.exchange; }

HopResponse CurlSession::Exchange(const HopRequest& request) {
  State& state = *state_;
  state.BeginRequest();
  if (request.authorization.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    // A line break would end the header and start another.
    return NoResponse("invalid character in Authorization header value",
                      TransportFailure::Kind::kNotSent, Obstacle::kHeaderValue);
  }
  const Clock::time_point start = Clock::now();
  const auto remaining = std::chrono::ceil<milliseconds>(request.deadline - start);
  if (remaining.count() <= 0) {
    return NoResponse(TimedOutText("request", state.timeouts.exchange));
  }

  CURL* easy = state.easy;
  const HeaderList headers = RequestHeaders(request);
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, ProxyFor(state.environment, SchemeOf(request.url)).c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, state.environment.noProxy.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Milliseconds(remaining));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  SetMethodAndBody(easy, request);

  if (curl_multi_add_handle(state.multi, easy) != CURLM_OK) {
    return NoResponse("failed to start the request");
  }
  CURLcode result = CURLE_OK;
  const std::optional<std::string> ownFailure = RunTransfer(state, start, result);
  curl_multi_remove_handle(state.multi, easy);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

  if (ownFailure) {
    return NoResponse(*ownFailure);
  }
  HopResponse response;
  response.statusCode = state.head.statusCode;
  response.reasonPhrase = std::move(state.head.reasonPhrase);
  response.hasLocation = state.head.hasLocation;
  response.retryAfter = std::move(state.head.retryAfter);
  response.body = std::move(state.body);
  long responseCode = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
  if (result == CURLE_OK) {
    // Only an answer that arrived whole, and that libcurl read as a 3xx too
    // (it reads some malformed status lines as 200), says where to go next.
    if (responseCode >= 300 && responseCode <= 399) {
      response.redirectUrl = ResolveLocation(request.url, state.head.location);
    }
  } else {
    response.failure = TransportFailure{
        state.head.complete ? TransportFailure::Kind::kBodyBrokeOff
                            : TransportFailure::Kind::kNoResponse,
        OneLine(state.bodyTooLarge
                    ? "the answer is larger than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB"
                : state.refusedRetry           ? *state.refusedRetry
                : state.errorBuffer[0] != '\0' ? state.errorBuffer
                                               : curl_easy_strerror(result)),
        CertificateObstacle(easy, result)};
  }
  return response;
}

}  // namespace vertretungsbot::http
