// The certificate checks against the test homeserver over TLS on 127.0.0.1,
// with a certificate authority that it makes at start-up.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include "matrix/client.hpp"
#include "support/temporary_directory.hpp"

namespace vertretungsbot::matrix {
namespace {

using std::chrono::milliseconds;

const http::Timeouts kTestTimeouts{milliseconds(5000), milliseconds(2000), milliseconds(2000)};
const std::string kUser = "u";
const std::string kPassword = "p";
const std::string kRoom = "!abc:localhost";

// tests/homeserver/serve.py as a process of its own, with a certificate for
// 127.0.0.1 only; stopped when this ends.
class ServedHomeserver {
 public:
  explicit ServedHomeserver(const std::filesystem::path& dir) {
    const std::filesystem::path portFile = dir / "port";
    std::vector<std::string> args = {
        VB_PYTHON3,    std::string(VB_SOURCE_DIR) + "/tests/homeserver/serve.py",
        "--port-file", portFile.string(),
        "--record",    (dir / "record.json").string(),
        "--user",      kUser,
        "--password",  kPassword,
        "--room",      kRoom,
        "--tls",       (dir / "pki").string(),
        "--tls-name",  "IP:127.0.0.1"};
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    // Making the certificates and starting up takes a fraction of a second.
    for (int wait = 0; wait < 1500; ++wait) {
      if (std::ifstream in(portFile); in >> port_) {
        return;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  ~ServedHomeserver() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  ServedHomeserver(const ServedHomeserver&) = delete;
  ServedHomeserver& operator=(const ServedHomeserver&) = delete;

  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class ClientTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<support::TemporaryDirectory>("vb-tls");
    server_ = std::make_unique<ServedHomeserver>(Dir());
    // The same root once more, as a hashed certificate directory.
    std::filesystem::create_directory(Dir() / "certs");
    std::error_code copied;
    std::filesystem::copy_file(CaFile(), Dir() / "certs" / "ca.pem", copied);
    const std::string rehash = "openssl rehash " + (Dir() / "certs").string() + " >/dev/null 2>&1";
    certificateDirectoryMade_ = !copied && std::system(rehash.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    server_.reset();
    dir_.reset();
  }

  void SetUp() override {
    ASSERT_NE(server_->Port(), 0)
        << "the test homeserver did not start; it needs the packages python3 and openssl";
  }

  static const std::filesystem::path& Dir() { return dir_->Path(); }
  static std::filesystem::path CaFile() { return Dir() / "pki" / "ca.pem"; }

  static std::string Url(const char* host) {
    return std::string("https://") + host + ":" + std::to_string(server_->Port());
  }

  static std::string Login(std::string_view url, http::HttpEnvironment environment) {
    auto client = CreateClient(url, kTestTimeouts, std::move(environment));
    if (!client) {
      return client.error().Text();
    }
    auto login = (*client)->LoginWithPassword(kUser, kPassword);
    return login ? "ok" : login.error().Text();
  }

  static inline std::unique_ptr<support::TemporaryDirectory> dir_;
  static inline std::unique_ptr<ServedHomeserver> server_;
  static inline bool certificateDirectoryMade_ = false;
};

TEST_F(ClientTlsTest, TrustsTheRootsNamedBySslCertFile) {
  // Through the process environment, as the run reads it.
  ASSERT_EQ(setenv("SSL_CERT_FILE", CaFile().c_str(), 1), 0);
  auto client = CreateClient(Url("127.0.0.1"), kTestTimeouts);
  unsetenv("SSL_CERT_FILE");
  ASSERT_TRUE(client) << client.error().Text();
  auto login = (*client)->LoginWithPassword(kUser, kPassword);
  ASSERT_TRUE(login) << login.error().Text();
  // The homeserver takes the event only with the token that it gave the login.
  auto sent = (*client)->SendRoomEvent(kRoom, "m.room.message", R"({"body":"x"})");
  ASSERT_TRUE(sent) << sent.error().Text();
  EXPECT_EQ(sent->event_id.substr(0, 1), "$");
}

TEST_F(ClientTlsTest, TrustsTheRootsNamedBySslCertDir) {
  ASSERT_TRUE(certificateDirectoryMade_) << "openssl rehash failed: install the package openssl";
  http::HttpEnvironment environment;
  environment.caDirectory = (Dir() / "certs").string();
  EXPECT_EQ(Login(Url("127.0.0.1"), environment), "ok");
}

TEST_F(ClientTlsTest, RefusesACertificateTheRootsDoNotVouchFor) {
  const std::string text = Login(Url("127.0.0.1"), {});
  EXPECT_TRUE(std::regex_match(
      text, std::regex("request error: Post \"https://127\\.0\\.0\\.1:[0-9]+/_matrix/client/r0/"
                       "login\": SSL certificate problem: unable to get local issuer certificate")))
      << text;
}

TEST_F(ClientTlsTest, RefusesACertificateForAnotherHostName) {
  http::HttpEnvironment environment;
  environment.caFile = CaFile().string();
  const std::string text = Login(Url("localhost"), environment);
  EXPECT_TRUE(std::regex_match(
      text, std::regex("request error: Post \"https://localhost:[0-9]+/_matrix/client/r0/login\": "
                       "SSL: no alternative certificate subject name matches target host name "
                       "'localhost'")))
      << text;
}

// The failure says what was wrong with the certificate, for --check's advice;
// its text stays the TLS library's.
TEST_F(ClientTlsTest, NamesWhatIsWrongWithTheCertificate) {
  using Obstacle = RequestFailure::Obstacle;
  http::HttpEnvironment trusting;
  trusting.caFile = CaFile().string();
  http::HttpEnvironment missingFile;
  missingFile.caFile = (Dir() / "no-such-ca.pem").string();
  struct Case {
    const char* name;
    const char* host;
    http::HttpEnvironment environment;
    Obstacle want;
  };
  const Case cases[] = {
      {"from a CA not trusted here", "127.0.0.1", {}, Obstacle::kUntrustedCertificate},
      {"for another name", "localhost", trusting, Obstacle::kCertificateName},
      {"no file of trusted CAs", "127.0.0.1", missingFile, Obstacle::kTrustFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = CreateClient(Url(c.host), kTestTimeouts, c.environment);
    ASSERT_TRUE(client) << client.error().Text();
    const auto login = (*client)->LoginWithPassword(kUser, kPassword);
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error().kind, RequestFailure::Kind::kNoAnswer);
    EXPECT_EQ(login.error().obstacle, c.want) << login.error().Text();
  }
}

}  // namespace
}  // namespace vertretungsbot::matrix
