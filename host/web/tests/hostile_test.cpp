// The web server against clients that break the rules: malformed framing,
// cut bodies, slow senders and more connections than it has threads.
// Raw sockets throughout, since ordinary clients never send such bytes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "WebTestServer.h"
#include "WebTestSocket.h"
#include "ZETOWebServer.h"

using tolva_test::TempDir;
using web_test::EchoFactory;
using web_test::EchoHandler;

namespace {

struct Exchange {
  std::string got;
  bool closedByServer = false;  // the server ended the connection (not our wait)
};

// Sends bytes, optionally ends our side, and reads until the server closes
// or nothing arrives for waitMs.
Exchange Raw(int port, const std::string& bytes, bool endAfterSend = false, int waitMs = 5000) {
  Exchange ex;
  int fd = web_test::ConnectLoopback(port);
  if (fd < 0) return ex;
  web_test::SetReceiveTimeout(fd, waitMs);
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (endAfterSend) ::shutdown(fd, SHUT_WR);
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n == 0) ex.closedByServer = true;
    if (n <= 0) break;
    ex.got.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ex;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

class HostileClientTest : public ::testing::Test {
 protected:
  void Start(const std::string& webMembers) {
    ::unsetenv("PROCESS_NAME");
    std::string file = m_dir.File("deploy.json");
    tolva_test::WriteFile(file, R"({"web": {"bind": "127.0.0.1", "port": 0)" + webMembers + "}}");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(file));
    ZETOWebServer* server = ZETOWebServer::Instance();
    ASSERT_NE(nullptr, server);
    ASSERT_EQ(ZETOWEB_OK, server->regURI("/rest/a", new EchoFactory("a")));
    ASSERT_EQ(ZETOWEB_OK, server->start());
    m_port = server->GetPort();
  }
  void TearDown() override {
    ZETOWebServer::Destroy();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  std::string Good() {
    return Raw(m_port, "GET /rest/a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n").got.substr(0, 12);
  }

  TempDir m_dir;
  int m_port = 0;
};

TEST_F(HostileClientTest, DoubtfulFramingIsRefusedAndNothingInTheBodyRuns) {
  Start(R"(, "maxRequestBytes": 4096, "requestTimeout": 2)");
  const std::string hidden = "GET /rest/a/hidden HTTP/1.1\r\nHost: h\r\n\r\n";
  struct Case {
    const char* name;
    std::string head;  // up to the empty line
    std::string body;
  } cases[] = {
      {"negative length", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n", hidden},
      {"length not a number", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 4x\r\n", hidden},
      {"length with a sign", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: +4\r\n", hidden},
      {"length as a list", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 4, 4\r\n", hidden},
      {"length overflowing", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999999\r\n", hidden},
      {"length twice", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nContent-Length: 0\r\n", hidden},
      {"length twice, same value", "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\nContent-Length: 4\r\n",
       "abcd" + hidden},
      {"unknown coding", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip\r\n", hidden},
      {"chunked not last", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked, gzip\r\n",
       "0\r\n\r\n" + hidden},
      {"coding before chunked", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n",
       "0\r\n\r\n" + hidden},
      {"chunked twice",
       "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n",
       "0\r\n\r\n" + hidden},
      {"chunked and a length",
       "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n", "0\r\n\r\n" + hidden},
      {"chunk size not hex", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n",
       "zz\r\nhello\r\n0\r\n\r\n" + hidden},
      {"chunk size negative", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n", "-1\r\n" + hidden},
      {"chunk size overflowing", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n",
       "1ffffffffffffffff\r\nab\r\n0\r\n\r\n" + hidden},
      {"chunk longer than its size", "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n",
       "2\r\nabcd\r\n0\r\n\r\n" + hidden},
      {"version 2.0", "GET /rest/a HTTP/2.0\r\nHost: h\r\n", ""},
      {"version 1.2", "GET /rest/a HTTP/1.2\r\nHost: h\r\n", ""},
      {"version garbled", "GET /rest/a HTTP/1.1x\r\nHost: h\r\n", ""},
      {"no version", "GET /rest/a\r\nHost: h\r\n", ""},
      {"header line without colon", "GET /rest/a HTTP/1.1\r\nHost: h\r\nX-Broken\r\n", ""},
      {"NUL in a header value", std::string("GET /rest/a HTTP/1.1\r\nHost: h\r\nX-Name: a\0b\r\n", 44), ""},
      {"blank before the colon", "GET /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length : 4\r\n", "abcd"},
      {"folded header line", "GET /rest/a HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n  2\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int before = EchoHandler::Entered();
    Exchange ex = Raw(m_port, c.head + "\r\n" + c.body);
    EXPECT_EQ(0u, ex.got.find("HTTP/1.1 400")) << ex.got;
    EXPECT_EQ(1u, Count(ex.got, "HTTP/1.")) << ex.got;  // one answer: nothing of the body ran
    EXPECT_NE(std::string::npos, web_test::Lower(ex.got).find("connection: close")) << ex.got;
    EXPECT_TRUE(ex.closedByServer);
    EXPECT_EQ(before, EchoHandler::Entered());
  }
  EXPECT_EQ("HTTP/1.1 200", Good());
}

TEST_F(HostileClientTest, SoundFramingIsStillServed) {
  Start(R"(, "maxRequestBytes": 4096, "requestTimeout": 2)");
  struct Case {
    const char* name;
    std::string bytes;
    size_t answers;
    const char* body;  // what the handler received, in the last answer
  } cases[] = {
      {"chunks with an extension and a trailer",
       "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked\r\nConnection: close\r\n\r\n"
       "3;name=v\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n",
       1, "abc0123456789"},
      {"two requests on one connection",
       "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nxy"
       "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nConnection: "
       "close\r\n\r\n2\r\nzw\r\n0\r\n\r\n",
       2, "zw"},
      {"HTTP/1.0 without a length", "GET /rest/a HTTP/1.0\r\n\r\n", 1, ""},
      {"empty line before the request", "\r\nGET /rest/a HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exchange ex = Raw(m_port, c.bytes);
    EXPECT_EQ(0u, ex.got.find("HTTP/1.")) << ex.got;
    EXPECT_EQ(c.answers, Count(ex.got, " 200 OK\r\n")) << ex.got;
    EXPECT_NE(std::string::npos, ex.got.find(std::string("\"body\":\"") + c.body + "\"")) << ex.got;
    EXPECT_TRUE(ex.closedByServer);
  }
}

TEST_F(HostileClientTest, AChunkedBodyCutShortNeverReachesTheHandler) {
  Start(R"(, "maxRequestBytes": 4096, "requestTimeout": 2)");
  const std::string head = "POST /rest/a HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (const char* cut : {"5\r\nab", "5\r\nhello\r\n", "5\r\nhello\r\n0\r\n", "5\r\nhello\r\n0\r\nX-T: 1\r\n", "5"}) {
    SCOPED_TRACE(cut);
    int before = EchoHandler::Entered();
    Exchange ex = Raw(m_port, head + cut, true);
    EXPECT_EQ(0u, ex.got.find("HTTP/1.1 400")) << ex.got;
    EXPECT_EQ(before, EchoHandler::Entered());
  }
  // Cut short by silence instead of the end of the stream: the body deadline.
  Exchange ex = Raw(m_port, head + "5\r\nhello\r\n");
  EXPECT_EQ(0u, ex.got.find("HTTP/1.1 408")) << ex.got;
}

// Connections that send their head (or body) a byte at a time and never finish.
class Trickle {
 public:
  Trickle(int port, int count, const std::string& start) {
    for (int i = 0; i < count; ++i) {
      int fd = web_test::ConnectLoopback(port);
      if (fd < 0) continue;
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      m_fds.push_back(fd);
    }
    m_answers.resize(m_fds.size());
    m_open.assign(m_fds.size(), true);
    m_thread = std::thread([this] { Run(); });
  }
  ~Trickle() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (int fd : m_fds) ::close(fd);
  }
  size_t Opened() const { return m_fds.size(); }
  // Rounds of one more byte to every open connection sent so far.
  size_t Rounds() const { return m_rounds; }
  // Waits (at most maxMs) until the server has closed every connection;
  // returns how many it answered with status.
  size_t WaitAnswered(const std::string& status, int maxMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (m_closed < m_fds.size() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    size_t n = 0;
    for (size_t i = 0; i < m_fds.size(); ++i) n += (!m_open[i] && m_answers[i].find(status) == 0) ? 1 : 0;
    return n;
  }

 private:
  void Run() {
    while (!m_stop && m_closed < m_fds.size()) {
      for (size_t i = 0; i < m_fds.size(); ++i) {
        if (!m_open[i]) continue;
        ::send(m_fds[i], "x", 1, MSG_NOSIGNAL);
        char buf[1024];
        for (;;) {
          ssize_t n = ::recv(m_fds[i], buf, sizeof buf, 0);
          if (n > 0) {
            m_answers[i].append(buf, static_cast<size_t>(n));
            continue;
          }
          if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            m_open[i] = false;
            ++m_closed;
          }
          break;
        }
      }
      ++m_rounds;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  }
  std::vector<int> m_fds;
  std::vector<std::string> m_answers;
  std::vector<bool> m_open;
  std::atomic<size_t> m_closed{0};
  std::atomic<size_t> m_rounds{0};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST_F(HostileClientTest, SlowClientsDoNotStarveTheServer) {
  // Four request threads; three hundred clients sending their head a byte at
  // a time, well within any per-receive wait.
  Start(R"(, "maxThreads": 4, "headerTimeout": 2, "requestTimeout": 3)");
  Trickle slow(m_port, 300, "GET /rest/a HTTP/1.1\r\nHost: h\r\nX-Pad: ");
  ASSERT_EQ(300u, slow.Opened());
  ASSERT_TRUE(tolva_test::WaitFor([&] { return slow.Rounds() >= 1; }, 10000, 10)) << "every client trickles";
  for (int i = 0; i < 10; ++i) EXPECT_EQ("HTTP/1.1 200", Good());
  // Their head deadline ends them, however steadily they send.
  EXPECT_EQ(300u, slow.WaitAnswered("HTTP/1.1 408", 10000));
  EXPECT_EQ("HTTP/1.1 200", Good());
}

TEST_F(HostileClientTest, ABodySentAByteAtATimeMeetsItsDeadline) {
  Start(R"(, "maxThreads": 4, "headerTimeout": 2, "requestTimeout": 2)");
  Trickle slow(m_port, 3, "POST /rest/a HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n");
  EXPECT_EQ(3u, slow.WaitAnswered("HTTP/1.1 408", 10000));
  EXPECT_EQ("HTTP/1.1 200", Good());
}

// Opens count connections at once, sends a request on each and reads every
// answer; counts the statuses.
struct Burst {
  size_t ok = 0, busy = 0, busyWithRetry = 0, other = 0, unanswered = 0;
};

Burst Flood(int port, int count, const std::string& request) {
  Burst b;
  std::vector<int> fds;
  std::vector<std::string> got(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fds.push_back(fd);
  }
  std::vector<bool> sent(fds.size(), false), done(fds.size(), false);
  size_t finished = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished < fds.size() && std::chrono::steady_clock::now() < end) {
    std::vector<pollfd> p;
    std::vector<size_t> idx;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (done[i]) continue;
      p.push_back({fds[i], static_cast<short>(sent[i] ? POLLIN : POLLOUT), 0});
      idx.push_back(i);
    }
    ::poll(p.data(), p.size(), 200);
    for (size_t k = 0; k < p.size(); ++k) {
      size_t i = idx[k];
      if (p[k].revents == 0) continue;
      if (!sent[i]) {
        ssize_t n = ::send(fds[i], request.data(), request.size(), MSG_NOSIGNAL);
        sent[i] = true;
        if (n != static_cast<ssize_t>(request.size())) {
          done[i] = true;
          ++finished;
        }
        continue;
      }
      char buf[4096];
      ssize_t n = ::recv(fds[i], buf, sizeof buf, 0);
      if (n > 0) {
        got[i].append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        done[i] = true;
        ++finished;
      }
    }
  }
  for (size_t i = 0; i < fds.size(); ++i) {
    ::close(fds[i]);
    const std::string& g = got[i];
    if (g.find("HTTP/1.1 200") == 0) {
      ++b.ok;
    } else if (g.find("HTTP/1.1 503") == 0) {
      ++b.busy;
      if (g.find("\r\nRetry-After: ") != std::string::npos) ++b.busyWithRetry;
    } else if (g.empty()) {
      ++b.unanswered;
    } else {
      ++b.other;
    }
  }
  return b;
}

TEST_F(HostileClientTest, OverloadIsAnsweredWithBusyNeverWithSilence) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2200) GTEST_SKIP() << "not enough file descriptors for 1000 connections";

  Start("");  // the default threads and queue
  for (int sleepMs : {0, 100}) {
    SCOPED_TRACE(sleepMs);
    Burst b = Flood(
        m_port, 1000,
        "GET /rest/a HTTP/1.1\r\nHost: h\r\nConnection: close\r\nX-Sleep-Ms: " + std::to_string(sleepMs) + "\r\n\r\n");
    std::printf("1000 concurrent connections, handler taking %d ms: %zu served, %zu refused with 503\n", sleepMs, b.ok,
                b.busy);
    EXPECT_EQ(0u, b.unanswered);
    EXPECT_EQ(0u, b.other);
    EXPECT_EQ(1000u, b.ok + b.busy);
    EXPECT_EQ(b.busy, b.busyWithRetry);
    EXPECT_GT(b.ok, 0u);
  }
  EXPECT_EQ("HTTP/1.1 200", Good());
}

}  // namespace
