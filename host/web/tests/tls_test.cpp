// The web server speaking TLS when the deployment file names a certificate
// and key: curl over HTTPS with the test CA, kept-alive connections, a large
// body, plain HTTP and silent clients refused without harm, unusable key
// files keeping the server down.
#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "JsonUtils.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WebTestServer.h"
#include "WebTestSocket.h"
#include "ZETOWebServer.h"

namespace {

using tolva_test::TempDir;

struct ToolRun {
  int exitCode = -1;
  std::string out;
};

ToolRun Tool(const TempDir& dir, const std::vector<std::string>& argv) {
  static int serial = 0;
  ToolRun r;
  r.exitCode = tolva_test::RunToEnd(argv, {}, dir.File("tool" + std::to_string(++serial)), 60000, r.out);
  return r;
}

class TlsWebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("PROCESS_NAME");
    m_cert = m_dir.File("server.pem");
    m_key = m_dir.File("server.key");
    ToolRun made = Tool(m_dir, {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", m_key, "-out",
                            m_cert});
    ASSERT_EQ(0, made.exitCode) << made.out;
  }
  void TearDown() override {
    ZETOWebServer::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  int Configure(const std::string& tls) {
    const std::string file = m_dir.File("deploy.json");
    tolva_test::WriteFile(file, R"({"web": {"bind": "127.0.0.1", "port": 0, "maxRequestBytes": 4194304, )"
                                R"("headerTimeout": 1, "tls": )" + tls + "}}");
    EXPECT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(file));
    ZETOWebServer* s = ZETOWebServer::Instance();
    s->regURI("/rest/a", new web_test::EchoFactory("a"));
    return s->start();
  }
  void StartSecure() {
    ASSERT_EQ(ZETOWEB_OK, Configure(R"({"certificate": ")" + m_cert + R"(", "privateKey": ")" + m_key + R"("})"));
    m_port = ZETOWebServer::Instance()->GetPort();
    ASSERT_GT(m_port, 0);
  }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
  }
  // curl with the test CA over the given URLs; prints per transfer "<status>
  // <new connections>".
  ToolRun Curl(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {"curl", "-s", "--noproxy", "*", "--max-time", "20", "--cacert", m_cert,
                                     "-w", "%{http_code} %{num_connects}\n"};
    for (const std::string& url : extra) argv.insert(argv.end(), {"-o", "/dev/null", url});
    return Tool(m_dir, argv);
  }

  TempDir m_dir;
  std::string m_cert, m_key;
  int m_port = 0;
};

TEST_F(TlsWebServerTest, ServesHttpsAndKeepsTheConnectionAlive) {
  StartSecure();
  ToolRun r = Curl({Url("https", "/rest/a"), Url("https", "/rest/a/x?y=1"), Url("https", "/rest/none")});
  EXPECT_EQ(0, r.exitCode) << r.out;
  // Three answers over one connection (the second and third made none).
  EXPECT_EQ("200 1\n200 0\n404 0\n", r.out);

  // A body of 3 MiB arrives whole, and the handler's answer comes back whole.
  const std::string body = m_dir.File("big.bin");
  tolva_test::WriteFile(body, std::string(3 * 1024 * 1024, 'x'));
  ToolRun echo = Tool(m_dir, {"curl", "-s", "--noproxy", "*", "--max-time", "20", "--cacert", m_cert, "--data-binary",
                          "@" + body, Url("https", "/rest/a")});
  ASSERT_EQ(0, echo.exitCode);
  Json::Value answer;
  ASSERT_EQ(0, JsonUtils::ParseToJson(answer, echo.out)) << echo.out.substr(0, 200);
  EXPECT_EQ(3 * 1024 * 1024, answer["contentLength"].asInt64());
  EXPECT_EQ(3u * 1024 * 1024, answer["body"].asString().size());
}

TEST_F(TlsWebServerTest, PlainAndSilentClientsAreDroppedAndOthersStillServed) {
  StartSecure();
  // Plain HTTP on the TLS port gets no answer of ours; the server goes on.
  ToolRun plain = Curl({Url("http", "/rest/a")});
  EXPECT_NE("200 1\n", plain.out);
  // A client that connects and sends nothing is closed after the head time-out.
  int fd = web_test::ConnectLoopback(m_port);
  ASSERT_GE(fd, 0);
  web_test::SetReceiveTimeout(fd, 10000);
  char c;
  EXPECT_EQ(0, ::recv(fd, &c, 1, 0));  // closed by the server, not by our 10 s limit
  ::close(fd);
  // A client that does not trust the certificate fails its side only.
  ToolRun untrusted = Tool(m_dir, {"curl", "-s", "--noproxy", "*", "--max-time", "20", Url("https", "/rest/a")});
  EXPECT_NE(0, untrusted.exitCode);
  EXPECT_EQ("200 1\n", Curl({Url("https", "/rest/a")}).out);
}

TEST_F(TlsWebServerTest, UnusableKeyFilesKeepTheServerDown) {
  const std::string other = m_dir.File("other.key");
  ASSERT_EQ(0, Tool(m_dir, {"openssl", "genrsa", "-out", other, "2048"}).exitCode);
  struct Case {
    std::string tls;
  } cases[] = {
      {R"({"certificate": ")" + m_cert + R"("})"},
      {R"({"privateKey": ")" + m_key + R"("})"},
      {R"({"certificate": ")" + m_dir.File("missing.pem") + R"(", "privateKey": ")" + m_key + R"("})"},
      {R"({"certificate": ")" + m_cert + R"(", "privateKey": ")" + other + R"("})"},
      {R"({"certificate": ")" + m_key + R"(", "privateKey": ")" + m_key + R"("})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tls);
    EXPECT_EQ(ZETOWEB_ERR_CONFIG, Configure(c.tls));
    EXPECT_EQ(0, ZETOWebServer::Instance()->GetPort());
    ZETOWebServer::Destroy();
  }
}

}  // namespace
