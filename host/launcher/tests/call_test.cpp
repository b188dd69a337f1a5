// tolva-call as a client of a server process: a private NATS server with
// authorisation, the callpeer process (tolva-launch with the callpeer boot
// library, process 3022) holding the install key, a user "planner" (id 731)
// made with tolva-token, and tolva-call runs with their standard output and
// standard error kept apart.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DbTestEnv.h"
#include "FakeNats.h"
#include "TestSupport.h"

namespace {

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

std::string Contents(const std::string& file) {
  return tolva_test::FileExists(file) ? tolva_test::ReadFile(file) : std::string();
}

// A token with its user id field (the third) replaced: the signature no
// longer matches.
std::string WithUser(const std::string& token, const std::string& user) {
  const size_t a = token.find(':', token.find(':') + 1);
  const size_t b = token.find(':', a + 1);
  if (a == std::string::npos || b == std::string::npos) return std::string();
  return token.substr(0, a + 1) + user + token.substr(b);
}

// A loopback port that accepts connections and answers nothing: a transport
// nobody must reach.
class Listener {
 public:
  Listener() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
    m_port = ntohs(a.sin_port);
  }
  ~Listener() {
    if (m_fd >= 0) close(m_fd);
  }
  int Port() const { return m_port; }
  // True when somebody connected since the start.
  bool Reached() {
    const int c = accept(m_fd, nullptr, nullptr);
    if (c < 0) return false;
    close(c);
    return true;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

class CallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The tool's token comes from each case only.
    ::unsetenv("TOLVA_TOKEN");
    s_dir = new tolva_test::TempDir();
    std::system(("mkdir -p '" + s_dir->Path() + "/nats' '" + s_dir->Path() + "/db'").c_str());
    s_nats = new tolva_test::NatsServer(s_dir->Path() + "/nats");
    ASSERT_TRUE(s_nats->Start());
    s_conf = s_dir->File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(s_conf, "sqlite", s_dir->Path() + "/db",
                                                          R"("nats": { "url": ")" + s_nats->Url() + R"(" })");
    ASSERT_EQ("", why);
    s_listener = new Listener();
    ASSERT_NE(0, s_listener->Port());
    s_deadConf = s_dir->File("deploy-dead.json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(
                      s_deadConf, "sqlite", s_dir->Path() + "/db",
                      R"("nats": { "url": "nats://127.0.0.1:)" + std::to_string(s_listener->Port()) + R"(" })"));

    // The install's key, its user, and a second install (another key) that
    // signs for the same user.
    s_keys = s_dir->File("keys/tolva.key");
    std::string o;
    for (const std::vector<std::string>& a :
         std::vector<std::vector<std::string>>{{"init-keys"}, {"add-user", "planner", "--id", "731"}})
      ASSERT_EQ(0, Token(s_keys, a, o)) << a[0] << ": " << o;
    const std::string other = s_dir->File("other/tolva.key");
    ASSERT_EQ(0, Token(other, {"init-keys"}, o)) << o;
    // (What issue prints is a token: never shown.)
    ASSERT_EQ(0, Token(s_keys, {"issue", "planner", "--ip", "127.0.0.1"}, o)) << "issue";
    s_token = o.substr(0, o.find('\n'));
    ASSERT_EQ(0, Token(other, {"issue", "planner", "--ip", "127.0.0.1"}, o)) << "issue (other key)";
    s_otherToken = o.substr(0, o.find('\n'));
    ASSERT_TRUE(!s_token.empty() && s_token != s_otherToken);
    tolva_test::WriteFile(s_dir->File("token"), s_token + "\n");
    tolva_test::WriteFile(s_dir->File("empty-token"), "\n");

    s_peerLog = s_dir->File("callpeer.log");
    const std::string ready = s_dir->File("callpeer.ready");
    s_peer = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_peer->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "callpeer", "callpeer"},
                              {"APP_CONF_FILE=" + s_conf, "TOLVA_KEY_FILE=" + s_keys, "CALLPEER_READY=" + ready,
                               "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                              s_peerLog));
    ASSERT_TRUE(WaitFor([&] { return tolva_test::FileExists(ready) || !s_peer->Running(); }, 20000));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << Contents(s_peerLog);
  }
  static void TearDownTestSuite() {
    if (s_peer != nullptr) {
      s_peer->Signal(SIGTERM);
      if (s_peer->Wait(10000) < 0) s_peer->Kill();
    }
    delete s_peer;
    s_peer = nullptr;
    delete s_listener;
    s_listener = nullptr;
    delete s_nats;
    s_nats = nullptr;
    delete s_dir;
    s_dir = nullptr;
  }

  // tolva-token of the install whose key is `keys`.
  static int Token(const std::string& keys, const std::vector<std::string>& args, std::string& out) {
    static int runs = 0;
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", keys, "--conf", s_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    return tolva_test::RunToEnd(argv, {}, s_dir->File("token-" + std::to_string(++runs) + ".out"), 60000, out);
  }

  // tolva-call with `env`: its status, standard output and standard error.
  // It has no key of the install (the file named does not exist).
  static int Call(const std::vector<std::string>& args, std::vector<std::string> env, std::string& out,
                  std::string& err) {
    static int runs = 0;
    const std::string n = std::to_string(++runs);
    const std::string outFile = s_dir->File("call-" + n + ".out"), errFile = s_dir->File("call-" + n + ".err");
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "exec \"$@\" 2>\"$CALL_ERR\"", "sh", tolva_test::BinaryPath("tolva-call"), "--timeout", "20"};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("CALL_ERR=" + errFile);
    env.push_back("TOLVA_KEY_FILE=" + s_dir->File("nokey/tolva.key"));
    tolva_test::ChildProcess p;
    if (!p.Start(argv, env, outFile)) return -1;
    const int status = p.Wait(60000);
    out = Contents(outFile);
    err = Contents(errFile);
    return status;
  }

  static tolva_test::TempDir* s_dir;
  static tolva_test::NatsServer* s_nats;
  static Listener* s_listener;
  static tolva_test::ChildProcess* s_peer;
  static std::string s_conf, s_deadConf, s_keys, s_token, s_otherToken, s_peerLog;
};

tolva_test::TempDir* CallTest::s_dir = nullptr;
tolva_test::NatsServer* CallTest::s_nats = nullptr;
Listener* CallTest::s_listener = nullptr;
tolva_test::ChildProcess* CallTest::s_peer = nullptr;
std::string CallTest::s_conf, CallTest::s_deadConf, CallTest::s_keys, CallTest::s_token, CallTest::s_otherToken,
    CallTest::s_peerLog;

TEST_F(CallTest, SendsOnlyWithATokenAndPrintsAnswersAndReports) {
  enum class Tok { kNone, kEmptyFile, kEnv, kFile, kOtherInstall, kTampered };
  struct Case {
    const char* what;
    Tok token;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;     // in standard output
    std::vector<std::string> err;     // in standard error
    std::vector<std::string> notErr;  // not in standard error
  };
  ASSERT_NE(nullptr, s_peer);
  ASSERT_TRUE(s_peer->Running());
  const std::vector<std::string> osInfo = {"3022", "2621488", "qinventorynm::QAsnGetOSInfoReq", R"({"userID": 731})"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::string noToken =
      "tolva-call: no token: set TOLVA_TOKEN or --token-file (tolva-token issue USER prints one)\n";
  const std::string refused = "tolva-call: process 3022 refused the command: no valid token, or the caller may not have it served\n";
  const std::vector<std::string> refusal = {"\"errorCode\" : 1107316857",
                                            "\"error\" : \"no valid token, or the caller may not have it served\""};
  const std::vector<Case> cases = {
      // Without a token nothing is sent (the transport of these two is a
      // port that must see no connection).
      {"no token", Tok::kNone, osInfo, 2, {}, {noToken}, {}},
      {"empty token file", Tok::kEmptyFile, osInfo, 2, {}, {noToken}, {}},
      // The answer class comes from the command table of the schema; the
      // reports of the command come first, on standard error.
      {"class from the table",
       Tok::kEnv,
       osInfo,
       0,
       {"\"errorCode\" : 0", "\"name\" : \"callpeer\"", "\"emsID\" : 731", "\"isSuccess\" : true"},
       {"tolva-call: progress 30% reading the record (mission 41)\ntolva-call: progress 70% (mission 41)\n"},
       {"not served here"}},
      {"class given", Tok::kFile, with(osInfo, {"qinventorynm::QAsnGetOSInfoRsp"}), 0, {"\"emsID\" : 731"}, {}, {}},
      {"raw text", Tok::kEnv, {"--raw", "3022", "0x7C0F02", "callpeer 2"}, 0, {"\"text\" : \"callpeer 2\""}, {}, {}},
      // The debug level is the server processes' own: a user is refused.
      {"debug level from a user", Tok::kEnv, {"--raw", "3022", "0xC0F3", "callpeer 2"}, 1, refusal, {refused}, {}},
      // A code no table lists: hex; two frames to the caller's task.
      {"frames in hex",
       Tok::kEnv,
       {"--answers", "2", "3022", "0x7C0F01", "qcommon::QAsnSingleReturn", R"({"isSuccess": true})"},
       0,
       {"\"hex\" : \"6672616d652031\"", "\"hex\" : \"6672616d652032\""},
       {},
       {}},
      {"token of another install", Tok::kOtherInstall, osInfo, 1, refusal, {refused}, {"progress"}},
      {"token with another user", Tok::kTampered, osInfo, 1, refusal, {refused}, {"progress"}},
      {"refused frames",
       Tok::kTampered,
       {"--answers", "2", "3022", "0x7C0F01", "qcommon::QAsnSingleReturn", R"({"isSuccess": true})"},
       1,
       refusal,
       {refused},
       {"no answer within"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = {"APP_CONF_FILE=" + s_conf};
    std::vector<std::string> args = c.args;
    switch (c.token) {
      case Tok::kNone:
        env[0] = "APP_CONF_FILE=" + s_deadConf;
        break;
      case Tok::kEmptyFile:
        env[0] = "APP_CONF_FILE=" + s_deadConf;
        args.insert(args.begin(), {"--token-file", s_dir->File("empty-token")});
        break;
      case Tok::kEnv:
        env.push_back("TOLVA_TOKEN=" + s_token);
        break;
      case Tok::kFile:
        args.insert(args.begin(), {"--token-file", s_dir->File("token")});
        break;
      case Tok::kOtherInstall:
        env.push_back("TOLVA_TOKEN=" + s_otherToken);
        break;
      case Tok::kTampered:
        env.push_back("TOLVA_TOKEN=" + WithUser(s_token, "1"));
        break;
    }
    std::string out, err;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.status, Call(args, env, out, err)) << out << err;
    // No case waits for the time-out (a refusal ends the wait at once).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
    // Standard output holds the answers only.
    if (c.out.empty()) {
      EXPECT_EQ("", out);
    } else {
      EXPECT_EQ(0u, out.find('{')) << out;
    }
    for (const std::string& s : c.out) EXPECT_NE(std::string::npos, out.find(s)) << s << "\n" << out;
    for (const std::string& s : c.err) EXPECT_NE(std::string::npos, err.find(s)) << s << "\n" << err;
    for (const std::string& s : c.notErr) EXPECT_EQ(std::string::npos, err.find(s)) << s << "\n" << err;
    // The token is never printed, and the client makes no install key.
    EXPECT_EQ(std::string::npos, (out + err).find(s_token.substr(s_token.rfind(':') + 1)));
    EXPECT_FALSE(tolva_test::FileExists(s_dir->File("nokey/tolva.key")));
  }
  EXPECT_FALSE(s_listener->Reached());
  // The peer's transport turned the bad tokens away.
  EXPECT_NE(std::string::npos, Contents(s_peerLog).find("refused message 0x280030")) << Contents(s_peerLog);
  EXPECT_TRUE(s_peer->Running()) << Contents(s_peerLog);
}

// A user's valid token, while a program that is not the NATS server holds
// the port the deployment file names (greeting as a server without TLS, or
// asking for TLS with no certificate of the install's authority): the tool
// ends with an error that names the server (its password masked) and why,
// and the program hears no CONNECT, no request and no token.
TEST_F(CallTest, AListenerOnTheNatsPortGetsNoToken) {
  const std::string secret = s_token.substr(s_token.rfind(':') + 1);
  struct Case {
    const char* what;
    bool tlsRequired;
    const char* why;
  };
  const Case cases[] = {{"no TLS offered", false, "Secure Connection not available"},
                        {"TLS asked for, no certificate", true, "SSL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tolva_test::FakeNats fake({0, c.tlsRequired, "", "", {}});
    ASSERT_TRUE(fake.Listening());
    const std::string conf = s_dir->File(std::string("deploy-fake-") + (c.tlsRequired ? "tls" : "plain") + ".json");
    ASSERT_EQ("", tolva_test::WriteDbDeployFile(
                      conf, "sqlite", s_dir->Path() + "/db",
                      R"("nats": { "url": "tls://op:secret@127.0.0.1:)" + std::to_string(fake.Port()) + R"(" })"));
    std::string out, err;
    EXPECT_EQ(4, Call({"--token-file", s_dir->File("token"), "--raw", "3022", "0x7C0F02", "callpeer 2"},
                      {"APP_CONF_FILE=" + conf}, out, err))
        << out << err;
    fake.Stop();
    EXPECT_GE(fake.Connections(), 1u);
    EXPECT_NE(std::string::npos, err.find("cannot connect to tls://***@127.0.0.1:" + std::to_string(fake.Port())))
        << err;
    EXPECT_NE(std::string::npos, err.find(c.why)) << err;
    EXPECT_EQ(std::string::npos, err.find("secret")) << err;
    EXPECT_FALSE(fake.HeardProtocol());
    for (const std::string& r : fake.Received()) EXPECT_EQ(std::string::npos, r.find(secret)) << r;
  }
}

}  // namespace
