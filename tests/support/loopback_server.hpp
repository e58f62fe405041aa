#pragma once

// A scripted HTTP/1.1 server on 127.0.0.1 for the client's tests.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vertretungsbot::support {

struct Answer {
  std::string head;  // status line and headers, without the blank line
  std::string body;
  // Content-Length as sent; -1 means the length of `body`.
  long contentLength = -1;
  std::chrono::milliseconds delayBeforeHead{0};
  // After the answer: hold the connection open without a word (when the
  // body falls short of contentLength, the client waits), or close it.
  bool holdOpen = false;
  bool close = false;
  // Instead of any answer: close the connection, or reset it.
  bool hangUp = false;
  bool reset = false;
};

// "HTTP/1.1 STATUS" with the given headers and a JSON body.
Answer JsonAnswer(std::string statusLine, std::string body,
                  const std::vector<std::string>& extraHeaders = {});

struct RecordedRequest {
  int connection = 0;  // 1 for the first connection accepted
  std::string requestLine;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  std::string Method() const;
  std::string Target() const;
  // The value of the first header named `name` (any case), or "" ; `found`
  // tells an empty value from a missing header.
  std::string Header(std::string_view name, bool* found = nullptr) const;
  bool HasHeader(std::string_view name) const;
};

// Answers the requests with the scripted answers in order, on any
// connection; once they are used up every request gets a 500. Requests that
// never complete (a TLS hello, say) get no answer at all.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<Answer> answers = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Appends to the script, for answers that must name another server.
  void AddAnswers(std::vector<Answer> answers);

  int Port() const { return port_; }
  std::string Url() const;  // "http://127.0.0.1:PORT"
  std::vector<RecordedRequest> Requests() const;
  int Connections() const { return connections_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd, int connection);
  // Reads one request and answers it; false when the connection is done.
  bool ServeOne(int fd, int connection, std::string& buffer);
  Answer NextAnswer();

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::deque<Answer> answers_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> openFds_;
  std::vector<std::thread> handlers_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

}  // namespace vertretungsbot::support
