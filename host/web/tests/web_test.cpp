#include <gtest/gtest.h>
#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HandlerFactory.h"
#include "JsonUtils.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WebTestCurl.h"
#include "WebTestServer.h"
#include "WebTestSocket.h"
#include "ZETOWebServer.h"
#include "ZetoProcess.h"

using tolva_test::TempDir;
using tolva_test::WriteFile;
using web_test::BrokenFactory;
using web_test::Curl;
using web_test::CurlAnswer;
using web_test::CurlRun;
using web_test::EchoFactory;

namespace {

// Sends raw bytes on a fresh connection and returns what comes back until
// the peer closes or nothing arrives for waitMs.
std::string RawExchange(int port, const std::string& bytes, int waitMs) {
  int fd = web_test::ConnectLoopback(port);
  if (fd < 0) return "";
  web_test::SetReceiveTimeout(fd, waitMs);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string got;
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return got;
}

class WebServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("PROCESS_NAME");
    Configure(R"({"web": {"bind": "127.0.0.1", "port": 0, "maxRequestBytes": 4096, "requestTimeout": 2}})");
    m_server = ZETOWebServer::Instance();
    ASSERT_NE(nullptr, m_server);
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/a", new EchoFactory("a")));
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/a/b", new EchoFactory("b")));
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/c/", new EchoFactory("c")));
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/gatehouse/v1/devcompatibleinfo", new EchoFactory("dci")));
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/null", new BrokenFactory(false)));
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/factorythrows", new BrokenFactory(true)));
    ASSERT_EQ(ZETOWEB_OK, m_server->start());
    m_port = m_server->GetPort();
    ASSERT_GT(m_port, 0);
  }
  void TearDown() override {
    ZETOWebServer::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  void Configure(const std::string& json) {
    std::string file = m_dir.File("deploy.json");
    WriteFile(file, json);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(file));
  }
  CurlAnswer Get(const std::string& target, const std::vector<std::string>& extra = {}) {
    return Curl(m_dir, m_port, target, extra);
  }

  TempDir m_dir;
  ZETOWebServer* m_server = nullptr;
  int m_port = 0;
};

TEST_F(WebServerTest, LongestRegisteredPathAtOrAboveTheRequestWins) {
  struct Case {
    const char* target;
    int status;
    const char* route;
  } cases[] = {
      {"/rest/a", 200, "a"},
      {"/rest/a?x=1&y=2", 200, "a"},
      {"/rest/a/", 200, "a"},
      {"/rest/a/x/y", 200, "a"},
      {"/rest/a/bc", 200, "a"},
      {"/rest/a/b", 200, "b"},
      {"/rest/a/b/", 200, "b"},
      {"/rest/a/b/c?q=%20x", 200, "b"},
      {"/rest/a/b?k=v", 200, "b"},
      {"/rest/c", 200, "c"},
      {"/rest/c/d/e", 200, "c"},
      {"/rest/gatehouse/v1/devcompatibleinfo/1.3.6.1.4", 200, "dci"},
      {"/rest/gatehouse/v1/devcompatibleinfo?1.3.6", 200, "dci"},
      {"/rest/ab", 404, ""},
      {"/rest", 404, ""},
      {"/rest/a%2Fb", 404, ""},
      {"/other/rest/a", 404, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    CurlAnswer a = Get(c.target);
    EXPECT_EQ(0, a.exitCode);
    EXPECT_EQ(c.status, a.status);
    if (c.status == 200) {
      EXPECT_EQ(c.route, a.json["route"].asString());
      EXPECT_EQ(c.target, a.json["uri"].asString());  // the handler sees the whole target
    } else {
      EXPECT_TRUE(a.json.isObject());  // our own answers are JSON too
    }
  }
}

// GET / tells which process serves the port and its state, so that a port
// nobody serves is told from a process that is up; other methods find no
// resource there, and a module that serves "/" keeps it.
TEST_F(WebServerTest, TheRootNamesTheProcessUnlessAModuleServesIt) {
  ::setenv("PROCESS_NAME", "webtest", 1);
  struct Case {
    const char* target;
    std::vector<std::string> extra;
    bool exiting;
    int status;
    const char* state;
  } cases[] = {
      {"/", {}, false, 200, "running"},
      {"/?probe=1", {}, false, 200, "running"},
      {"/", {}, true, 200, "stopping"},
      {"/", {"-X", "POST"}, false, 404, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.extra.empty() ? "" : " " + c.extra[1]) + (c.exiting ? " exiting" : ""));
    if (c.exiting) ZetoSetExitFlag();
    CurlAnswer a = Get(c.target, c.extra);
    ZetoResetExitFlag();
    EXPECT_EQ(c.status, a.status);
    if (c.state == nullptr) continue;
    EXPECT_EQ("webtest", a.json["process"].asString());
    EXPECT_EQ(c.state, a.json["state"].asString());
    EXPECT_EQ(0, a.json["number"].asInt());  // not registered on the message transport here
  }
  ::unsetenv("PROCESS_NAME");
  ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/", new EchoFactory("root")));
  CurlAnswer a = Get("/");
  EXPECT_EQ(200, a.status);
  EXPECT_EQ("root", a.json["route"].asString());
  EXPECT_EQ(200, Get("/elsewhere").status) << "\"/\" catches what no longer path does";
}

TEST_F(WebServerTest, EveryMethodReachesTheHandlerWithItsJsonBody) {
  for (const char* method : {"GET", "PUT", "POST", "DELETE"}) {
    SCOPED_TRACE(method);
    std::string body = std::string("{\"method\": \"") + method + "\", \"list\": [1, 2, 3]}";
    CurlAnswer a = Get("/rest/a/item?x=1",
                       {"-X", method, "-H", "Content-Type: application/json", "--data-binary", body});
    ASSERT_EQ(200, a.status);
    EXPECT_EQ(method, a.json["method"].asString());
    EXPECT_EQ(body, a.json["body"].asString());
    EXPECT_EQ(static_cast<Json::Int64>(body.size()), a.json["contentLength"].asInt64());
    EXPECT_EQ("application/json", a.json["headers"]["content-type"].asString());
    EXPECT_NE(std::string::npos, web_test::Lower(a.head).find("content-type: application/json"));
  }
}

TEST_F(WebServerTest, StatusCodesOfHandlersPassThrough) {
  for (int status : {200, 201, 400, 404, 405, 500, 501, 590}) {
    SCOPED_TRACE(status);
    CurlAnswer a = Get("/rest/a", {"-H", "X-Answer-Status: " + std::to_string(status)});
    EXPECT_EQ(status, a.status);
    EXPECT_EQ("a", a.json["route"].asString());  // the body the handler wrote came through
  }
}

TEST_F(WebServerTest, FailingHandlersGive500AndTheServerKeepsServing) {
  for (const char* mode : {"std", "int", "poco"}) {
    SCOPED_TRACE(mode);
    CurlAnswer a = Get("/rest/a", {"-H", std::string("X-Throw: ") + mode, "-H", "X-Answer-Status: 201"});
    EXPECT_EQ(500, a.status);
    EXPECT_EQ("internal error in request handler", a.json["message"].asString());
    EXPECT_EQ(200, Get("/rest/a").status);
  }
  // Failing factories.
  EXPECT_EQ(500, Get("/rest/null").status);
  EXPECT_EQ(500, Get("/rest/factorythrows/x").status);
  // A handler that fails after its head went out: the client gets what was
  // sent, the server goes on.
  CurlAnswer partial = Get("/rest/a", {"-H", "X-Throw: after-send"});
  EXPECT_EQ(200, partial.status);
  EXPECT_TRUE(partial.json.isNull());
  EXPECT_EQ(200, Get("/rest/a").status);
}

TEST_F(WebServerTest, AHandlerThatSendsNothingStillAnswers) {
  CurlAnswer a = Get("/rest/a", {"-H", "X-Send-Nothing: 1", "-H", "X-Answer-Status: 202"});
  EXPECT_EQ(0, a.exitCode);
  EXPECT_EQ(202, a.status);
  EXPECT_EQ("", a.body);
}

TEST_F(WebServerTest, BodiesAboveTheLimitAreRefused) {
  std::string file = m_dir.File("payload");
  struct Case {
    size_t size;
    bool chunked;
    bool expect;  // asks for "100 Continue" first
    int status;
  } cases[] = {
      {4096, false, false, 200},    // exactly the limit
      {4097, false, false, 413},    // one byte more, length declared
      {5000, true, false, 413},     // no length declared: counted while receiving
      {3000, true, false, 200},     // chunked within the limit
      {3000, false, true, 200},     // continued within the limit
      {2 << 20, false, true, 413},  // refused before the body is sent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : ""));
    WriteFile(file, std::string(c.size, 'x'));
    std::vector<std::string> extra = {"-X", "POST", "--data-binary", "@" + file};
    if (c.chunked) extra.insert(extra.end(), {"-H", "Transfer-Encoding: chunked"});
    if (c.expect) extra.insert(extra.end(), {"-H", "Expect: 100-continue"});
    CurlAnswer a = Get("/rest/a", extra);
    EXPECT_EQ(c.status, a.status);
    if (c.status == 200) {
      EXPECT_EQ(c.size, a.json["body"].asString().size());
    } else {
      EXPECT_EQ("request body too large", a.json["message"].asString());
    }
  }
  EXPECT_EQ(200, Get("/rest/a").status);
}

TEST_F(WebServerTest, HandlersReadTheBodyWithoutItsLineEnds) {
  std::string file = m_dir.File("payload");
  struct Case {
    std::string sent;
    std::string read;
  } cases[] = {
      {"{\"a\": 1}", "{\"a\": 1}"},
      {"{\"a\":\n 1,\n\"b\": 2}\n", "{\"a\": 1,\"b\": 2}"},
      {"{\"a\":\r\n 1,\r\n\"b\": \"x\ry\"}\r\n", "{\"a\": 1,\"b\": \"x\ry\"}"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    WriteFile(file, c.sent);
    CurlAnswer a = Get("/rest/a", {"-X", "POST", "--data-binary", "@" + file, "-H", "X-Body-Text: 1"});
    EXPECT_EQ(200, a.status);
    EXPECT_EQ(c.read, a.json["body"].asString());
  }
}

TEST_F(WebServerTest, ARequestWithoutLengthOrChunksHasNoBody) {
  std::string got = RawExchange(m_port,
                                "POST /rest/a HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 10000);
  ASSERT_EQ(0u, got.find("HTTP/1.1 200")) << got;
  Json::Value echo;
  ASSERT_EQ(0, JsonUtils::ParseToJson(echo, got.substr(got.find("{"), got.rfind("}") - got.find("{") + 1)));
  EXPECT_EQ("", echo["body"].asString());
}

TEST_F(WebServerTest, ABodyThatDoesNotArriveInTimeIsRefused) {
  std::string got = RawExchange(m_port,
                                "POST /rest/a HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n"
                                "{\"only\": \"part\"",
                                10000);
  EXPECT_EQ(0u, got.find("HTTP/1.1 408")) << got;
  EXPECT_EQ(200, Get("/rest/a").status);
}

TEST_F(WebServerTest, HandlersRunOnTheServersThreadsSideBySide) {
  std::vector<std::unique_ptr<CurlRun>> runs;
  for (int i = 0; i < 4; ++i) {
    runs.emplace_back(new CurlRun(m_dir, m_port, "/rest/a/" + std::to_string(i), {"-H", "X-Sleep-Ms: 300"}));
  }
  std::set<std::string> threads;
  for (auto& run : runs) {
    CurlAnswer a = run->Finish();
    ASSERT_EQ(200, a.status);
    threads.insert(a.json["thread"].asString());
  }
  EXPECT_EQ(0u, threads.count(web_test::ThreadTag()));
  EXPECT_EQ(4u, threads.size());  // one thread per connection, all at once
}

TEST_F(WebServerTest, AKeptAliveConnectionIsServedInOrderWhetherItsRequestsComeAtOnceOrLater) {
  int fd = web_test::ConnectLoopback(m_port);
  ASSERT_GE(fd, 0);
  web_test::SocketCloser closer{fd};
  web_test::SetReceiveTimeout(fd, 10000);
  auto statuses = [](const std::string& got) {
    std::vector<std::string> found;
    for (size_t pos = got.find("HTTP/1.1 "); pos != std::string::npos; pos = got.find("HTTP/1.1 ", pos + 1)) {
      found.push_back(got.substr(pos + 9, 3));
    }
    return found;
  };
  auto echoes = [](const std::string& got) {
    std::vector<Json::Value> found;
    for (size_t pos = got.find("{\"body\""); pos != std::string::npos; pos = got.find("{\"body\"", pos + 1)) {
      Json::Value echo;
      if (JsonUtils::ParseToJson(echo, got.substr(pos, got.find("\r\n", pos) - pos)) == 0) found.push_back(echo);
    }
    return found;
  };
  // Sends bytes and reads until `answers` answers are in, the last a chunked
  // one ended (or until the server closes, or nothing comes for 10 s).
  const size_t untilClosed = ~size_t{0};
  bool closed = false;
  auto exchange = [&](const std::string& bytes, size_t answers) {
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    const std::string end = "\r\n0\r\n\r\n";
    std::string got;
    char buf[4096];
    while (statuses(got).size() < answers || got.size() < end.size() ||
           got.compare(got.size() - end.size(), end.size(), end) != 0) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) {
        closed = n == 0;
        break;
      }
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  };

  // Four requests in one send: each answer whole and in order (a chunked
  // answer, a head without body, the server's own answer, a chunked answer),
  // all on the thread that took the first.
  std::string batch = exchange(
      "GET /rest/a/1 HTTP/1.1\r\nHost: h\r\nX-Answer-Status: 201\r\n\r\n"
      "HEAD /rest/a/2 HTTP/1.1\r\nHost: h\r\nX-Answer-Status: 202\r\n\r\n"
      "GET /rest/none HTTP/1.1\r\nHost: h\r\n\r\n"
      "POST /rest/a/3 HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nX-Answer-Status: 203\r\n\r\nxy",
      4);
  EXPECT_EQ((std::vector<std::string>{"201", "202", "404", "203"}), statuses(batch)) << batch;
  EXPECT_NE(std::string::npos, batch.find("{\"message\":\"no resource at this path\"}")) << batch;
  std::vector<Json::Value> first = echoes(batch);
  ASSERT_EQ(2u, first.size()) << batch;
  EXPECT_EQ("/rest/a/1", first[0]["uri"].asString());
  EXPECT_EQ("/rest/a/3", first[1]["uri"].asString());
  EXPECT_EQ("xy", first[1]["body"].asString());
  EXPECT_EQ(first[0]["thread"].asString(), first[1]["thread"].asString());
  EXPECT_FALSE(closed);

  // A request after the connection has been idle a while, then the last one.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string later = exchange("GET /rest/a/4 HTTP/1.1\r\nHost: h\r\n\r\n", 1);
  EXPECT_EQ((std::vector<std::string>{"200"}), statuses(later)) << later;
  ASSERT_EQ(1u, echoes(later).size()) << later;
  EXPECT_EQ("/rest/a/4", echoes(later)[0]["uri"].asString());
  EXPECT_FALSE(closed);
  std::string last = exchange("GET /rest/a/5 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", untilClosed);
  EXPECT_EQ((std::vector<std::string>{"200"}), statuses(last)) << last;
  EXPECT_TRUE(closed);
}

TEST_F(WebServerTest, AHandlerThatEndsItsAnswerEarlyLetsTheConnectionCarryTheNextRequest) {
  int fd = web_test::ConnectLoopback(m_port);
  ASSERT_GE(fd, 0);
  web_test::SocketCloser closer{fd};
  web_test::SetReceiveTimeout(fd, 3000);
  // Reads until `n` chunked answers have ended.
  auto read = [fd](size_t n) {
    std::string got;
    char buf[4096];
    auto ends = [&got] {
      size_t count = 0;
      for (size_t pos = got.find("\r\n0\r\n\r\n"); pos != std::string::npos; pos = got.find("\r\n0\r\n\r\n", pos + 1))
        ++count;
      return count;
    };
    while (ends() < n) {
      ssize_t r = ::recv(fd, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  };
  auto send = [fd](const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); };
  web_test::EchoHandler::AfterEnd& last = web_test::EchoHandler::LastEnd();

  // The first answer comes whole while its handler still runs; the next
  // request on the connection is served meanwhile.
  send("GET /rest/a/1 HTTP/1.1\r\nHost: h\r\nX-End-Then-Wait: 1\r\n\r\n");
  std::string first = read(1);
  EXPECT_NE(std::string::npos, first.find("\"uri\":\"/rest/a/1\"")) << first;
  EXPECT_FALSE(last.returned.load());
  send("GET /rest/a/2 HTTP/1.1\r\nHost: h\r\n\r\n");
  std::string second = read(1);
  EXPECT_EQ(0u, second.find("HTTP/1.1 200")) << second;
  EXPECT_NE(std::string::npos, second.find("\"uri\":\"/rest/a/2\"")) << second;
  for (int i = 0; i < 600 && !last.returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(last.ended.load());
  EXPECT_TRUE(last.sawNext.load());
  // What the handler wrote after its end never reached the connection, which
  // goes on serving.
  EXPECT_EQ(std::string::npos, (first + second).find("late bytes"));
  send("GET /rest/a/3 HTTP/1.1\r\nHost: h\r\n\r\n");
  std::string third = read(1);
  EXPECT_EQ(0u, third.find("HTTP/1.1 200")) << third;
  EXPECT_EQ(std::string::npos, third.find("late bytes")) << third;
}

TEST_F(WebServerTest, DestroyLetsTheRequestInProgressFinish) {
  int before = web_test::EchoHandler::Entered();
  CurlRun slow(m_dir, m_port, "/rest/a/slow", {"-H", "X-Sleep-Ms: 500"});
  for (int i = 0; i < 500 && web_test::EchoHandler::Entered() == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(web_test::EchoHandler::Entered(), before);
  ZETOWebServer::Destroy();
  CurlAnswer a = slow.Finish();
  EXPECT_EQ(0, a.exitCode);
  EXPECT_EQ(200, a.status);
  EXPECT_EQ("/rest/a/slow", a.json["uri"].asString());
}

TEST_F(WebServerTest, RegistrationResultsAndRestartRules) {
  EXPECT_EQ(ZETOWEB_OK, m_server->start());  // idempotent: same server, same port
  EXPECT_EQ(m_port, m_server->GetPort());
  EXPECT_EQ(m_server, ZETOWebServer::Instance());

  EXPECT_EQ(ZETOWEB_ERR_PARAM, m_server->regURI("/rest/x", nullptr));
  EXPECT_EQ(ZETOWEB_ERR_PARAM, m_server->regURI("rest/x", new EchoFactory("x")));
  EXPECT_EQ(ZETOWEB_ERR_PARAM, m_server->regURI("/rest/x?y", new EchoFactory("x")));
  EXPECT_EQ(ZETOWEB_ERR_PARAM, m_server->regURI("/rest/x y", new EchoFactory("x")));
  EXPECT_TRUE(m_server->hasURI("/rest/a"));
  EXPECT_TRUE(m_server->hasURI("/rest/a/"));
  EXPECT_FALSE(m_server->hasURI("/rest"));  // served below, not registered
  EXPECT_FALSE(m_server->hasURI("/rest/a/c"));
  EXPECT_EQ(ZETOWEB_ERR_DUPLICATE, m_server->regURI("/rest/a/", new EchoFactory("again")));
  EXPECT_EQ("a", Get("/rest/a").json["route"].asString());  // the first registration stays

  // Registered while running, and one factory for two paths.
  auto* shared = new EchoFactory("late");
  EXPECT_EQ(ZETOWEB_OK, m_server->regURI("/rest/late", shared));
  EXPECT_EQ(ZETOWEB_OK, m_server->regURI("/rest/later", shared));
  EXPECT_EQ("late", Get("/rest/late/1").json["route"].asString());
  EXPECT_EQ("late", Get("/rest/later?1").json["route"].asString());
}

TEST_F(WebServerTest, DestroyEndsTheServerAndDeletesEachFactoryOnce) {
  std::atomic<int> deleted{0};
  auto* counted = new EchoFactory("counted", &deleted);
  ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/counted", counted));
  ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/counted2", counted));
  m_server->regURI("/rest/counted", counted);  // refused, still owned once
  ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/counted3", new EchoFactory("other", &deleted)));
  ASSERT_EQ(200, Get("/rest/counted").status);

  ZETOWebServer::Destroy();
  EXPECT_EQ(2, deleted.load());
  EXPECT_EQ(0, Get("/rest/a").status);  // nothing listens any more

  ZETOWebServer* fresh = ZETOWebServer::Instance();
  ASSERT_NE(nullptr, fresh);
  ASSERT_EQ(ZETOWEB_OK, fresh->start());
  m_port = fresh->GetPort();
  EXPECT_EQ(404, Get("/rest/a").status);  // a new server has no routes
}

TEST_F(WebServerTest, PortComesFromTheDeploymentFileAndBindFailuresAreReported) {
  ZETOWebServer::Destroy();

  // A port in use.
  int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, ::listen(busy, 1));
  socklen_t len = sizeof addr;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
  int busyPort = ntohs(addr.sin_port);
  Configure(R"({"web": {"bind": "127.0.0.1", "port": )" + std::to_string(busyPort) + "}}");
  ZETOWebServer* server = ZETOWebServer::Instance();
  EXPECT_EQ(ZETOWEB_ERR_BIND, server->start());
  EXPECT_EQ(0, server->GetPort());
  ::close(busy);

  Configure(R"({"web": {"bind": "not an address", "port": 0}})");
  EXPECT_EQ(ZETOWEB_ERR_CONFIG, server->start());

  // The port of the process named by PROCESS_NAME wins over web.port; a
  // start after failures tries again.
  int own = tolva_test::FreePort();
  Configure(R"({"web": {"port": )" + std::to_string(busyPort) + R"(}, "processes": {"webtestproc": {"web": {"port": )" +
            std::to_string(own) + "}}}}");
  ::setenv("PROCESS_NAME", "webtestproc", 1);
  EXPECT_EQ(ZETOWEB_OK, server->start());
  ::unsetenv("PROCESS_NAME");
  EXPECT_EQ(own, server->GetPort());
  ASSERT_EQ(ZETOWEB_OK, server->regURI("/rest/a", new EchoFactory("a")));
  m_port = own;
  EXPECT_EQ(200, Get("/rest/a").status);
}

}  // namespace

namespace {

// Writes 255 and 0.5 on the answer stream; with "?dirty" it first sets hex
// output, a precision and a fill, and throws on a bad stream, which must not
// carry over to the next answer on the same thread.
class FormatHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    resp.setChunkedTransferEncoding(true);
    resp.setContentType("text/plain");
    std::ostream& out = resp.send();
    if (req.getURI().find("dirty") != std::string::npos) {
      out.exceptions(std::ios_base::badbit);
      out << std::hex << std::uppercase << std::showbase;
      out.precision(1);
      out.fill('*');
      out.width(6);
    }
    out << 255 << " " << 0.5;
  }
};

class FormatFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new FormatHandler; }
};

// Starts the server with one request thread and the resource at `path`;
// its port, 0 when it did not start.
int StartOneThreadServer(TempDir& dir, const char* path, HandlerFactory* factory) {
  const std::string file = dir.File("deploy.json");
  WriteFile(file, R"({"web": {"bind": "127.0.0.1", "port": 0, "maxThreads": 1}})");
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(file) != 0) return 0;
  ZETOWebServer* server = ZETOWebServer::Instance();
  if (server == nullptr || server->regURI(path, factory) != ZETOWEB_OK || server->start() != ZETOWEB_OK) return 0;
  return server->GetPort();
}

}  // namespace

// One request thread serves both requests: the second answer is written as
// if the first had never changed the stream, and each head carries its
// status line, fields and an HTTP date.
TEST(WebServerStreams, AnAnswerStreamStartsCleanOnEveryRequest) {
  TempDir dir;
  const int port = StartOneThreadServer(dir, "/rest/fmt", new FormatFactory);
  ASSERT_GT(port, 0);

  const std::string dirty = RawExchange(port, "GET /rest/fmt?dirty HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 2000);
  EXPECT_NE(std::string::npos, dirty.find("0XFF")) << dirty;
  const std::string clean = RawExchange(port, "GET /rest/fmt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 2000);
  EXPECT_NE(std::string::npos, clean.find("\r\n255 0.5\r\n")) << clean;

  ASSERT_EQ(0u, clean.find("HTTP/1.1 200 OK\r\n")) << clean;
  EXPECT_NE(std::string::npos, clean.find("\r\nContent-Type: text/plain\r\n")) << clean;
  EXPECT_NE(std::string::npos, clean.find("\r\nTransfer-Encoding: chunked\r\n")) << clean;
  const size_t date = clean.find("\r\nDate: ");
  ASSERT_NE(std::string::npos, date) << clean;
  const std::string value = clean.substr(date + 8, clean.find("\r\n", date + 2) - date - 8);
  std::tm tm{};
  const char* end = ::strptime(value.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  EXPECT_TRUE(end != nullptr && *end == '\0') << value;
  EXPECT_EQ(29u, value.size()) << value;

  ZETOWebServer::Destroy();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

namespace {

// Answers as many bytes as the query asks ("?n=20000"), chunked, or with a
// length when the query says "fixed", each byte the low digit of its offset.
class SizedHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    const std::string& uri = req.getURI();
    const size_t n = std::strtoul(uri.c_str() + uri.find("n=") + 2, nullptr, 10);
    std::string body;
    for (size_t i = 0; i < n; ++i) body += static_cast<char>('0' + i % 10);
    if (uri.find("fixed") != std::string::npos) {
      resp.setContentLength(static_cast<std::streamsize>(n));
    } else {
      resp.setChunkedTransferEncoding(true);
    }
    resp.send() << body;
  }
};

class SizedFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new SizedHandler; }
};

// The body of one answer at the start of `in` (removed from it): chunked
// bodies decoded strictly (hex sizes, each chunk ended by CRLF). Empty with
// `ok` false when the framing is wrong or incomplete.
std::string TakeAnswerBody(std::string& in, bool& ok) {
  ok = false;
  const size_t headEnd = in.find("\r\n\r\n");
  if (headEnd == std::string::npos) return "";
  const std::string head = in.substr(0, headEnd + 2);
  size_t pos = headEnd + 4;
  std::string body;
  const size_t length = head.find("\r\nContent-Length: ");
  if (length != std::string::npos) {
    const size_t n = std::strtoul(head.c_str() + length + 18, nullptr, 10);
    if (in.size() < pos + n) return "";
    body = in.substr(pos, n);
    in.erase(0, pos + n);
    ok = true;
    return body;
  }
  for (;;) {
    const size_t eol = in.find("\r\n", pos);
    if (eol == std::string::npos || eol == pos) return "";
    const std::string hex = in.substr(pos, eol - pos);
    if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return "";
    const size_t n = std::strtoul(hex.c_str(), nullptr, 16);
    pos = eol + 2;
    if (in.size() < pos + n + 2 || in.compare(pos + n, 2, "\r\n") != 0) return "";
    if (n == 0) break;
    body.append(in, pos, n);
    pos += n + 2;
  }
  in.erase(0, pos + 2);
  ok = true;
  return body;
}

}  // namespace

// One request thread writes answers of every size and framing in turn on a
// kept-alive connection: each is framed and whole, nothing of the one before
// carries over, whether the requests come one by one or at once.
TEST(WebServerStreams, AnswersOfEverySizeAreFramedWholeOneAfterAnother) {
  TempDir dir;
  const int port = StartOneThreadServer(dir, "/rest/sized", new SizedFactory);
  ASSERT_GT(port, 0);
  int fd = web_test::ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  web_test::SocketCloser closer{fd};
  web_test::SetReceiveTimeout(fd, 10000);

  const std::vector<std::string> queries = {"n=20000", "n=5", "n=16", "n=8192", "n=0", "n=9000&fixed", "n=3", "n=255"};
  std::string in;
  auto readAnswer = [&](size_t expect) {
    char buf[4096];
    for (;;) {
      std::string copy = in;
      bool ok = false;
      std::string body = TakeAnswerBody(copy, ok);
      if (ok) {
        in = copy;
        return body;
      }
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return std::string("(connection ended before an answer of ") + std::to_string(expect) + ")";
      in.append(buf, static_cast<size_t>(n));
    }
  };
  auto expected = [](const std::string& query) {
    std::string body;
    for (size_t i = 0, n = std::strtoul(query.c_str() + 2, nullptr, 10); i < n; ++i) body += static_cast<char>('0' + i % 10);
    return body;
  };
  // One by one, then all in one send.
  for (const std::string& q : queries) {
    const std::string request = "GET /rest/sized?" + q + " HTTP/1.1\r\nHost: h\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string want = expected(q);
    EXPECT_EQ(want, readAnswer(want.size())) << q;
  }
  std::string batch;
  for (const std::string& q : queries) batch += "GET /rest/sized?" + q + " HTTP/1.1\r\nHost: h\r\n\r\n";
  ::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL);
  for (const std::string& q : queries) {
    const std::string want = expected(q);
    EXPECT_EQ(want, readAnswer(want.size())) << q << " (in one send)";
  }
  EXPECT_TRUE(in.empty()) << in.substr(0, 200);

  ZETOWebServer::Destroy();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

// Requests that follow each other on a connection see their own head only:
// nothing of the fields, length or body of the one before carries over.
TEST_F(WebServerTest, EachRequestOnAConnectionSeesItsOwnHeadOnly) {
  const std::string got = RawExchange(
      m_port,
      "POST /rest/a/1 HTTP/1.1\r\nHost: h1\r\nX-Answer-Status: 201\r\nX-One: 1\r\nX-Two: 2\r\nContent-Length: 2\r\n"
      "Connection: keep-alive\r\n\r\nxy"
      "GET /rest/a/2?q HTTP/1.1\r\nHost: h2\r\n\r\n"
      "GET /rest/a/3 HTTP/1.1\r\nHost: h3\r\nX-Answer-Status: 202\r\nConnection: close\r\n\r\n",
      5000);
  std::vector<Json::Value> echoes;
  std::vector<std::string> statuses;
  for (size_t pos = got.find("HTTP/1.1 "); pos != std::string::npos; pos = got.find("HTTP/1.1 ", pos + 1))
    statuses.push_back(got.substr(pos + 9, 3));
  for (size_t pos = got.find("{\"body\""); pos != std::string::npos; pos = got.find("{\"body\"", pos + 1)) {
    Json::Value echo;
    if (JsonUtils::ParseToJson(echo, got.substr(pos, got.find("\r\n", pos) - pos)) == 0) echoes.push_back(echo);
  }
  EXPECT_EQ((std::vector<std::string>{"201", "200", "202"}), statuses) << got;
  ASSERT_EQ(3u, echoes.size()) << got;
  EXPECT_EQ("xy", echoes[0]["body"].asString());
  EXPECT_EQ(6u, echoes[0]["headers"].size()) << echoes[0].toStyledString();
  Json::Value second(Json::objectValue);
  second["host"] = "h2";
  EXPECT_EQ(second, echoes[1]["headers"]) << echoes[1].toStyledString();
  EXPECT_EQ("", echoes[1]["body"].asString());
  EXPECT_EQ(-1, echoes[1]["contentLength"].asInt64());
  EXPECT_EQ("/rest/a/2?q", echoes[1]["uri"].asString());
  EXPECT_EQ(3u, echoes[2]["headers"].size()) << echoes[2].toStyledString();
  EXPECT_EQ("h3", echoes[2]["headers"]["host"].asString());
  EXPECT_EQ(echoes[0]["thread"].asString(), echoes[1]["thread"].asString());
}

// A client that sends its next request as soon as it has read an answer,
// the head in pieces (request line, fields, the empty line) and the body
// after it: every request is answered whole, in order, on the one
// connection, whether its head comes while the request thread still waits
// for it or after.
TEST_F(WebServerTest, RequestsSentInPiecesRightAfterEachAnswerAreServedInOrder) {
  int fd = web_test::ConnectLoopback(m_port);
  ASSERT_GE(fd, 0);
  web_test::SocketCloser closer{fd};
  web_test::SetReceiveTimeout(fd, 10000);
  const std::string end = "\r\n0\r\n\r\n";
  std::string got;
  char buf[4096];
  for (int i = 0; i < 40; ++i) {
    const std::string uri = "/rest/a/" + std::to_string(i);
    const bool post = i % 2 == 1;
    const std::vector<std::string> pieces = {
        std::string(post ? "POST " : "GET ") + uri + " HTTP/1.1\r\n",
        std::string("Host: h\r\n") + (post ? "Content-Length: 3\r\n" : ""), "\r\n", post ? "abc" : ""};
    for (const std::string& p : pieces) {
      if (!p.empty()) {
        ASSERT_EQ(static_cast<ssize_t>(p.size()), ::send(fd, p.data(), p.size(), MSG_NOSIGNAL));
      }
    }
    got.clear();
    while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      ASSERT_GT(n, 0) << "answer " << i << " not received: " << got;
      got.append(buf, static_cast<size_t>(n));
    }
    ASSERT_EQ(0u, got.find("HTTP/1.1 200")) << got;
    Json::Value echo;
    const size_t at = got.find("{\"body\"");
    ASSERT_NE(std::string::npos, at) << got;
    ASSERT_EQ(0, JsonUtils::ParseToJson(echo, got.substr(at, got.find("\r\n", at) - at))) << got;
    EXPECT_EQ(uri, echo["uri"].asString());
    EXPECT_EQ(post ? "abc" : "", echo["body"].asString());
  }
}

// Every answer carries one Date field: a handler's, a failed handler's 500,
// the server's own answers and a refusal before any handler.
TEST_F(WebServerTest, EveryAnswerIsDatedOnce) {
  const struct {
    const char* request;
    const char* status;
  } cases[] = {
      {"GET /rest/a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "200"},
      {"GET /rest/a HTTP/1.1\r\nHost: h\r\nX-Throw: std\r\nConnection: close\r\n\r\n", "500"},
      {"GET /rest/a HTTP/1.1\r\nHost: h\r\nX-Send-Nothing: 1\r\nX-Answer-Status: 202\r\nConnection: close\r\n\r\n",
       "202"},
      {"GET /rest/none HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "404"},
      {"GET / HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", "200"},
      {"GET /rest/a HTTP/1.1\r\nHost h\r\n\r\n", "400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string got = RawExchange(m_port, c.request, 5000);
    ASSERT_EQ(0u, got.find(std::string("HTTP/1.1 ") + c.status)) << got;
    const std::string head = got.substr(0, got.find("\r\n\r\n") + 2);
    const size_t at = head.find("\r\nDate: ");
    ASSERT_NE(std::string::npos, at) << head;
    EXPECT_EQ(std::string::npos, head.find("\r\nDate: ", at + 1)) << head;
    const std::string date = head.substr(at + 8, head.find("\r\n", at + 2) - at - 8);
    EXPECT_EQ(29u, date.size()) << date;
    EXPECT_EQ(" GMT", date.substr(date.size() - 4)) << date;
  }
}
