// The certificate checks against a TLS server on 127.0.0.1 whose certificate
// is made at test time (openssl) and which python3 serves.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "homeserver/client.hpp"

// Passed to posix_spawnp, so python3 runs with this process's environment.
extern char** environ;

namespace vertretungsbot::homeserver {
namespace {

using std::chrono::milliseconds;

const Timeouts kTestTimeouts{milliseconds(5000), milliseconds(2000), milliseconds(2000)};

// Answers every request with a login result and closes the connection.
constexpr const char* kServerScript = R"(
import socket, ssl, sys
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
body = b'{"access_token":"tls_token","device_id":"D","user_id":"@u:localhost"}'
while True:
    connection, _ = listener.accept()
    try:
        stream = context.wrap_socket(connection, server_side=True)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = stream.recv(65536)
            if not chunk:
                raise OSError("closed")
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value)
        while len(rest) < length:
            rest += stream.recv(65536)
        stream.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                       b"Content-Length: %d\r\n\r\n" % len(body) + body)
        stream.close()
    except (ssl.SSLError, OSError):
        connection.close()
)";

// The shell's "command -v" exits with 0 when it finds the tool.
bool HasTool(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Owns the python3 child process from spawn to exit. The constructor returns once the child has
// printed its port, and the script prints only after listen(), so a client may connect at once. A
// port of 0 means that the server did not start.
class TlsServer {
 public:
  TlsServer(const std::filesystem::path& dir) {
    const std::string script = (dir / "server.py").string();
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before python3 opens it.
    std::ofstream(script) << kServerScript;
    int out[2];
    if (pipe(out) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, which is how the port chosen
    // by the system gets back here.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    std::string python = "python3";
    // Python sees the script as sys.argv[0], the certificate as sys.argv[1] and the key as
    // sys.argv[2]. The list must end with a null pointer.
    char* argv[] = {python.data(), const_cast<char*>(script.c_str()),
                    const_cast<char*>(cert.c_str()), const_cast<char*>(key.c_str()), nullptr};
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0) {
      // The destructor signals only a positive pid, so a failed spawn must leave none behind.
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end: if the child died without printing, an open copy here
    // would keep the read below from ever reaching end of file.
    close(out[1]);
    if (FILE* stream = fdopen(out[0], "r")) {
      if (std::fscanf(stream, "%d", &port_) != 1) {
        port_ = 0;
      }
      std::fclose(stream);
    }
  }
  // The script loops forever, so it is ended by a signal; waitpid then collects the child so that
  // no zombie stays.
  ~TlsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would signal and wait for the same process a second time.
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The certificate is made once for the suite, while each test gets a server of its own on a fresh
// port.
class ClientTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the final name over the X characters, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/vb-tls-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::filesystem::create_directory(dir_ / "certs");
    const std::string d = dir_.string();
    made_ = HasTool("openssl") && HasTool("python3") &&
            std::system(("cd " + d +
                         " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1"
                         " -nodes -keyout key.pem -out cert.pem -days 2 -subj /CN=vb-test"
                         " -addext subjectAltName=IP:127.0.0.1 >/dev/null 2>&1"
                         " && cp cert.pem certs/ && openssl rehash certs >/dev/null 2>&1")
                            .c_str()) == 0;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so absent tools show up as
    // failures and not as skipped tests.
    ASSERT_TRUE(made_) << "these tests need the packages openssl and python3";
    server_ = std::make_unique<TlsServer>(dir_);
    ASSERT_NE(server_->Port(), 0) << "the python3 TLS server did not start";
  }

  std::string Url(const char* host) const {
    return std::string("https://") + host + ":" + std::to_string(server_->Port());
  }

  // Folds success and both kinds of failure into one text, so a test can compare a single string.
  static std::string Login(std::string_view url, HttpEnvironment environment) {
    auto client = CreateClient(url, kTestTimeouts, std::move(environment));
    if (!client) {
      return client.error().Text();
    }
    auto login = (*client)->LoginWithPassword("u", "p");
    return login ? "ok" : login.error().Text();
  }

  static inline std::filesystem::path dir_;
  static inline bool made_ = false;
  std::unique_ptr<TlsServer> server_;
};

TEST_F(ClientTlsTest, TrustsTheRootsNamedBySslCertFile) {
  // Through the process environment, as the run reads it.
  ASSERT_EQ(setenv("SSL_CERT_FILE", (dir_ / "cert.pem").c_str(), 1), 0);
  // The variable is needed only while the client is created. It is unset before the first
  // assertion that could leave the test, so it cannot leak into later ones.
  auto client = CreateClient(Url("127.0.0.1"), kTestTimeouts);
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(client) << client.error().Text();
  auto login = (*client)->LoginWithPassword("u", "p");
  ASSERT_TRUE(login) << login.error().Text();
  EXPECT_EQ((*client)->AccessToken(), "tls_token");
}

TEST_F(ClientTlsTest, TrustsTheRootsNamedBySslCertDir) {
  HttpEnvironment environment;
  environment.caDirectory = (dir_ / "certs").string();
  EXPECT_EQ(Login(Url("127.0.0.1"), environment), "ok");
}

TEST_F(ClientTlsTest, RefusesACertificateTheRootsDoNotVouchFor) {
  // With an empty environment nothing names the test certificate as a root. The pattern leaves the
  // port open because it differs on every run.
  const std::string text = Login(Url("127.0.0.1"), {});
  EXPECT_TRUE(std::regex_match(
      text, std::regex("request error: Post \"https://127\\.0\\.0\\.1:[0-9]+/_matrix/client/r0/"
                       "login\": SSL certificate problem: self-signed certificate")))
      << text;
}

TEST_F(ClientTlsTest, RefusesACertificateForAnotherHostName) {
  HttpEnvironment environment;
  // The certificate is accepted as a root here, which leaves the host name as the reason for the
  // refusal.
  environment.caFile = (dir_ / "cert.pem").string();
  const std::string text = Login(Url("localhost"), environment);
  EXPECT_TRUE(std::regex_match(
      text, std::regex("request error: Post \"https://localhost:[0-9]+/_matrix/client/r0/login\": "
                       "SSL: no alternative certificate subject name matches target host name "
                       "'localhost'")))
      << text;
}

}  // namespace
}  // namespace vertretungsbot::homeserver
