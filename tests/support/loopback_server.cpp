/*
 * Plays a scripted HTTP server over real sockets. An accept thread gives each connection a handler
 * thread of its own, which loops over requests: read one whole, record it, take the next answer
 * from the shared queue, send it. The script, the recorded requests, the open descriptors and the
 * handler list are shared under one mutex, while the stop flag and connection counter are atomic.
 * With several connections at once, answers go out in the order the requests are completed,
 * whichever connection they came on.
 */
#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "common/ascii.hpp"

namespace vertretungsbot::support {
namespace {

// send may take only part of the data, so the rest is offered again until nothing is left.
// MSG_NOSIGNAL turns a client that has gone away into a false return; without it SIGPIPE would end
// the whole test process.
bool SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Appends what arrives to `buffer`; false at the end of the stream.
bool ReceiveMore(int fd, std::string& buffer) {
  char chunk[16384];
  const ssize_t received = recv(fd, chunk, sizeof chunk, 0);
  if (received <= 0) {
    return false;
  }
  buffer.append(chunk, static_cast<std::size_t>(received));
  return true;
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Binding to port 0 lets the kernel choose a free port, so the number can only be learnt by asking
// the socket afterwards.
int BoundPort(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

}  // namespace

// The head ends without a line feed because ServeOne appends Content-Length and the blank line
// itself.
Answer JsonAnswer(std::string statusLine, std::string body,
                  const std::vector<std::string>& extraHeaders) {
  Answer answer;
  answer.head = std::move(statusLine) + "\r\nContent-Type: application/json";
  for (const std::string& header : extraHeaders) {
    answer.head += "\r\n" + header;
  }
  answer.body = std::move(body);
  return answer;
}

std::string RecordedRequest::Method() const { return requestLine.substr(0, requestLine.find(' ')); }

// Takes what lies between the first and the last space: in "GET /a HTTP/1.1" start is 4 and the
// last space is at 6, which gives "/a".
std::string RecordedRequest::Target() const {
  const std::size_t start = requestLine.find(' ') + 1;
  return requestLine.substr(start, requestLine.rfind(' ') - start);
}

std::string RecordedRequest::Header(std::string_view name, bool* found) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringAsciiCase(key, name)) {
      if (found != nullptr) {
        *found = true;
      }
      return value;
    }
  }
  if (found != nullptr) {
    *found = false;
  }
  return {};
}

// Goes by `found` and not by the value, since a header may be present with an empty value.
bool RecordedRequest::HasHeader(std::string_view name) const {
  bool found = false;
  Header(name, &found);
  return found;
}

LoopbackServer::LoopbackServer(std::vector<Answer> answers)
    : answers_(answers.begin(), answers.end()) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(0);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0) {
    std::abort();
  }
  port_ = BoundPort(listener_);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// The order matters. Shutting the listener down wakes the blocked accept, and once the acceptor is
// joined nobody adds to handlers_ or openFds_ any more. Shutting the connections down then ends
// handlers waiting in recv. They are joined outside the lock because Serve needs the mutex to
// finish.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (const int fd : openFds_) {
      shutdown(fd, SHUT_RDWR);
    }
  }
  for (std::thread& handler : handlers_) {
    handler.join();
  }
}

void LoopbackServer::AddAnswers(std::vector<Answer> answers) {
  std::lock_guard lock(mutex_);
  for (Answer& answer : answers) {
    answers_.push_back(std::move(answer));
  }
}

std::string LoopbackServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::AcceptLoop() {
  while (!stopping_) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // Held from the second look at stopping_ until the handler is stored, so descriptor and thread
    // are registered together.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close(fd);
      break;
    }
    openFds_.push_back(fd);
    const int connection = ++connections_;
    handlers_.emplace_back([this, fd, connection] { Serve(fd, connection); });
  }
}

Answer LoopbackServer::NextAnswer() {
  std::lock_guard lock(mutex_);
  if (answers_.empty()) {
    Answer unscripted;
    unscripted.head = "HTTP/1.1 500 Unscripted Request";
    return unscripted;
  }
  Answer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void LoopbackServer::Serve(int fd, int connection) {
  std::string buffer;
  while (ServeOne(fd, connection, buffer)) {
  }
  // Removal and close share one lock: otherwise the destructor could shut down a number that the
  // system has already given to another descriptor.
  std::lock_guard lock(mutex_);
  std::erase(openFds_, fd);
  close(fd);
}

// `buffer` outlives the call: bytes received beyond this request stay in it and begin the next one
// on the same connection.
bool LoopbackServer::ServeOne(int fd, int connection, std::string& buffer) {
  std::size_t headEnd;
  while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    if (!ReceiveMore(fd, buffer)) {
      return false;
    }
  }
  RecordedRequest request;
  request.connection = connection;
  const std::string head = buffer.substr(0, headEnd);
  buffer.erase(0, headEnd + 4);
  std::size_t contentLength = 0;
  for (std::size_t lineStart = 0; lineStart <= head.size();) {
    // The last header line has no line feed left in `head`, so npos is cut to head.size();
    // lineStart then lands past the end and the loop stops.
    const std::size_t lineEnd = std::min(head.find("\r\n", lineStart), head.size());
    const std::string line = head.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 2;
    if (request.requestLine.empty()) {
      request.requestLine = line;
      continue;
    }
    const std::size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
    // For a value of spaces only, find_first_not_of gives npos and the whole value is erased.
    value.erase(0, value.find_first_not_of(' '));
    if (EqualsIgnoringAsciiCase(name, "Content-Length")) {
      contentLength = std::stoul(value);
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  while (buffer.size() < contentLength) {
    if (!ReceiveMore(fd, buffer)) {
      return false;
    }
  }
  request.body = buffer.substr(0, contentLength);
  buffer.erase(0, contentLength);
  {
    // Recorded before any answer goes out, so a client that has its answer, or was hung up on,
    // already finds the request in Requests().
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }

  const Answer answer = NextAnswer();
  if (answer.reset) {
    // Linger on with a time of 0 makes the close in Serve send a reset instead of an orderly end.
    const linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  if (answer.hangUp || answer.reset) {
    return false;
  }
  const auto wakeAt = std::chrono::steady_clock::now() + answer.delayBeforeHead;
  // Sleeps in 5 ms steps so that a long scripted delay does not hold up the destructor.
  while (!stopping_ && std::chrono::steady_clock::now() < wakeAt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A scripted length above the body's size, say 10 for a body of 4 bytes, leaves the client
  // waiting for 6 more.
  const long length =
      answer.contentLength >= 0 ? answer.contentLength : static_cast<long>(answer.body.size());
  if (!SendAll(fd, answer.head + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
                       answer.body)) {
    return false;
  }
  if (answer.holdOpen) {
    // Discards whatever arrives until the client closes or the destructor shuts the socket down.
    while (ReceiveMore(fd, buffer)) {
    }
    return false;
  }
  return !answer.close;
}

// The socket is bound but never put into listening, and its port is released before the number is
// returned.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(0);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::abort();  // no test can go on without a port
  }
  const int port = BoundPort(fd);
  close(fd);
  return port;
}

}  // namespace vertretungsbot::support
