#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CHttpClient.h"
#include "NETPHttpMsg.h"
#include "NETPUrlTable.h"
#include "SysConfReader.h"
#include "TestServer.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoServiceSeal.h"
#include "ZetoUrl.h"

namespace {

const char* kUrlTable = R"({
  // URL ids of the test
  "urls": {
    "urlid_test_echo_url": { "url": "/rest/echo/alarms?csns=1&csns=2", "timeout": 5 },
    "urlid_test_plain_url": "/rest/echo/plain",
    "urlid_test_default_url": { "url": "/rest/echo/default" }
  }
})";

class NetpTest : public EchoServerTest {
 protected:
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
};

TEST_F(NetpTest, UrlTableResolvesIdsToPathsAndTimeOuts) {
  std::string file = m_dir.File("url_batis.json");
  tolva_test::WriteFile(file, kUrlTable);
  ASSERT_EQ(NETP::URLTABLE_OK, NETP::LoadUrlJsonCfgFile(file));
  EXPECT_EQ("/rest/echo/alarms?csns=1&csns=2", NETP::GetUrlByUrlID("urlid_test_echo_url"));
  EXPECT_EQ(5, NETP::GetTimeOutByUrlID("urlid_test_echo_url"));
  EXPECT_EQ("/rest/echo/plain", NETP::GetUrlByUrlID("urlid_test_plain_url"));
  EXPECT_EQ(60, NETP::GetTimeOutByUrlID("urlid_test_plain_url"));
  EXPECT_EQ(60, NETP::GetTimeOutByUrlID("urlid_test_default_url"));
  EXPECT_EQ("", NETP::GetUrlByUrlID("urlid_unknown"));
  EXPECT_EQ(60, NETP::GetTimeOutByUrlID("urlid_unknown"));

  // A file that cannot be used leaves the table as it was.
  struct Case {
    const char* what;
    const char* text;
  } bad[] = {
      {"not JSON", "{\"urls\": "},
      {"no urls", "{\"other\": {}}"},
      {"urls not an object", "{\"urls\": []}"},
      {"relative path", "{\"urls\": {\"a\": \"rest/x\"}}"},
      {"full URL", "{\"urls\": {\"a\": \"http://host/rest/x\"}}"},
      {"blank in path", "{\"urls\": {\"a\": \"/rest/x y\"}}"},
      {"url not text", "{\"urls\": {\"a\": {\"url\": 5}}}"},
      {"timeout zero", "{\"urls\": {\"a\": {\"url\": \"/x\", \"timeout\": 0}}}"},
      {"timeout text", "{\"urls\": {\"a\": {\"url\": \"/x\", \"timeout\": \"5\"}}}"},
      {"one bad entry among good ones", "{\"urls\": {\"a\": \"/x\", \"b\": 7}}"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.what);
    tolva_test::WriteFile(m_dir.File("bad.json"), c.text);
    EXPECT_EQ(NETP::URLTABLE_ERR_FORMAT, NETP::LoadUrlJsonCfgFile(m_dir.File("bad.json")));
    EXPECT_EQ("/rest/echo/plain", NETP::GetUrlByUrlID("urlid_test_plain_url"));
    EXPECT_EQ("", NETP::GetUrlByUrlID("a"));
  }
  EXPECT_EQ(NETP::URLTABLE_ERR_READ, NETP::LoadUrlJsonCfgFile(m_dir.File("missing.json")));
  EXPECT_EQ(5, NETP::GetTimeOutByUrlID("urlid_test_echo_url"));

  // A good file replaces the whole table.
  tolva_test::WriteFile(file, R"({"urls": {"urlid_other": {"url": "/rest/other", "timeout": 9}}})");
  ASSERT_EQ(NETP::URLTABLE_OK, NETP::LoadUrlJsonCfgFile(file));
  EXPECT_EQ("", NETP::GetUrlByUrlID("urlid_test_plain_url"));
  EXPECT_EQ(9, NETP::GetTimeOutByUrlID("urlid_other"));
}

TEST_F(NetpTest, AResolvedUrlIdIsSentThroughTheClient) {
  std::string file = m_dir.File("url_batis.json");
  tolva_test::WriteFile(file, kUrlTable);
  ASSERT_EQ(NETP::URLTABLE_OK, NETP::LoadUrlJsonCfgFile(file));

  const std::string id = "urlid_test_echo_url";
  NETP::SendHttpMsgReqStruct req("POST", id, 60);
  req.strURL = Base() + NETP::GetUrlByUrlID(id);
  req.iTimeOut = NETP::GetTimeOutByUrlID(id);
  req.strReqBody = "{\"dataType\": \"alarm\", \"size\": 10}";
  req.mapHttpHeader["X-Caller"] = "netp test";
  NETP::SendHttpMsgRspStruct rsp;
  EXPECT_EQ(200, NETP::DirectSendTheHttpMsg(req, rsp));
  EXPECT_EQ(200u, rsp.result);
  EXPECT_EQ(0u, NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));
  EXPECT_EQ(200, rsp.lStatusCode);
  EXPECT_TRUE(rsp.IsSucceedStatusCode());
  EXPECT_EQ(0u, rsp.strRspHeader.find("HTTP/1.1 200"));
  Json::Value echo = Parse(rsp.strRspBody);
  EXPECT_EQ("POST", echo["method"].asString());
  EXPECT_EQ("/rest/echo/alarms?csns=1&csns=2", echo["uri"].asString());
  EXPECT_EQ(req.strReqBody, echo["body"].asString());
  EXPECT_EQ("application/json", echo["headers"]["content-type"].asString());
  EXPECT_EQ("netp test", echo["headers"]["x-caller"].asString());
}

// A server process's request to a peer the deployment file names carries
// its signature of that request; one that names a token keeps its own; a
// host or port the deployment does not name, and a URL with user-info, get
// none.
TEST_F(NetpTest, RequestsToDeploymentPeersCarryTheirSignature) {
  ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
  ZetoSetProcIdentity(3022, 7, 0);
  const std::string conf = m_dir.File("deploy.json");
  tolva_test::WriteFile(conf, R"({"web": {"bind": "127.0.0.1", "port": 18999},
    "processes": {"echo": {"web": {"port": )" + std::to_string(m_port) + R"(}},
                  "stockhost": {"IR": {"ip": "127.0.0.9", "port": 18443}}},
    "rest": {"url": "https://127.0.0.8:31943/rest"}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));

  NETP::SendHttpMsgReqStruct req("GET", "echo", 5);
  req.strURL = Base() + "/rest/echo/token?x=1";
  NETP::SendHttpMsgRspStruct rsp;
  ASSERT_EQ(200, NETP::DirectSendTheHttpMsg(req, rsp));
  const std::string sent = Parse(rsp.strRspBody)["headers"]["x-service-token"].asString();
  const ZETOsm::RequestHeaders none;
  ZETOsm::SealClaims claims;
  ASSERT_EQ(0, ZETOsm::VerifyRequestSignature(sent, "GET", "/rest/echo/token?x=1", "", none, claims, false))
      << "no signature of this request sent: " << sent;
  EXPECT_EQ(3022, claims.procId);
  EXPECT_EQ(7, claims.handle);
  // It proves this request only.
  EXPECT_NE(0, ZETOsm::VerifyRequestSignature(sent, "GET", "/rest/echo/other", "", none, claims, false));
  EXPECT_NE(0, ZETOsm::VerifyRequestSignature(sent, "POST", "/rest/echo/token?x=1", "", none, claims, false));
  EXPECT_NE(0, ZETOsm::VerifyRequestSignature(sent, "GET", "/rest/echo/token?x=1", "{}", none, claims, false));
  EXPECT_NE(0, ZETOsm::VerifyRequestSignature(sent, "GET", "/rest/echo/token?x=1", "", {{"x-user-token", "ZT1:a"}},
                                              claims, false));

  // A request that relays a user's call: its user token is signed with it.
  req.mapHttpHeader["x-user-token"] = "ZT1:a";
  ASSERT_EQ(200, NETP::DirectSendTheHttpMsg(req, rsp));
  const std::string relayed = Parse(rsp.strRspBody)["headers"]["x-service-token"].asString();
  EXPECT_EQ(0, ZETOsm::VerifyRequestSignature(relayed, "GET", "/rest/echo/token?x=1", "", {{"X-User-Token", "ZT1:a"}},
                                              claims, false));
  EXPECT_NE(0, ZETOsm::VerifyRequestSignature(relayed, "GET", "/rest/echo/token?x=1", "", none, claims, false));
  EXPECT_NE(0, ZETOsm::VerifyRequestSignature(relayed, "GET", "/rest/echo/token?x=1", "", {{"x-user-token", "ZT1:b"}},
                                              claims, false));
  req.mapHttpHeader.erase("x-user-token");

  req.mapHttpHeader["x-service-token"] = "relayed";
  ASSERT_EQ(200, NETP::DirectSendTheHttpMsg(req, rsp));
  EXPECT_EQ("relayed", Parse(rsp.strRspBody)["headers"]["x-service-token"].asString());

  struct Case {
    std::string url;
    bool signed_;
  } cases[] = {
      {Base() + "/rest/x", true},
      {"http://localhost:" + std::to_string(m_port) + "/rest/x", true},
      {"http://127.0.0.1:18999/rest/x", true},  // the default web port
      {"https://127.0.0.9:18443/rest/x", true},  // a resource gateway
      {"https://127.0.0.8:31943/rest/x", true},  // the REST access point
      {"http://127.0.0.1:" + std::to_string(m_port + 1) + "/rest/x", false},  // a port nobody named
      {"http://127.0.0.9:18444/rest/x", false},
      {"http://10.0.0.1:" + std::to_string(m_port) + "/rest/x", false},
      {"http://127.0.0.1:" + std::to_string(m_port) + "@192.0.2.2/rest/x", false},  // user-info: the host is 192.0.2.2
      {"http://x:y@127.0.0.1:" + std::to_string(m_port) + "/rest/x", false},
      {"http://127.0.0.1.example.net:" + std::to_string(m_port) + "/", false},
  };
  for (const Case& c : cases) {
    ZetoUrl url;
    ASSERT_TRUE(url.Parse(c.url)) << c.url;
    EXPECT_EQ(c.signed_, !ZetoServiceSignatureFor(url, "GET", "", {}).empty()) << c.url;
  }
  ZetoSetProcIdentity(0, 0, 0);
  ZetoUrl url;
  ASSERT_TRUE(url.Parse(Base() + "/rest/x"));
  EXPECT_TRUE(ZetoServiceSignatureFor(url, "GET", "", {}).empty()) << "a process without a number signs nothing";
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  ZetoKeyStore::Instance().SetPath("");
}

// A signed request to a peer process's web port goes only while the peer is
// online as the supervisor keeps it in its application file ("ProcessHandle"
// of an element with "LaunchHandle"); one that comes online within the wait
// gets it. Unsigned requests, peers whose file keeps no handle and the
// process's own port are not held back.
TEST_F(NetpTest, SignedRequestsGoOnlyToPeersThatAreOnline) {
  ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
  const std::string conf = m_dir.File("deploy.json");
  tolva_test::WriteFile(conf, R"({"web": {"bind": "127.0.0.1", "port": 18999},
    "processes": {"echo": {"web": {"port": )" +
                                  std::to_string(m_port) + R"(}}}})");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  const std::string pub = m_dir.File("pub");
  ASSERT_EQ(0, ::setenv("FILE_PUB_ROOT", pub.c_str(), 1));
  const std::string appFile = pub + "/WardtowerService/echo/echo-1/app_info.json";
  std::filesystem::create_directories(pub + "/WardtowerService/echo/echo-1");
  // Written beside it and renamed into place, as the supervisor writes it.
  auto writeApp = [&](const std::string& id, const std::string& handle, bool launched) {
    tolva_test::WriteFile(appFile + ".tmp", R"({"AppName": "echo", "ProcessInfo": [{"ProcessID": ")" + id +
                                                R"(", "ProcessHandle": ")" + handle + "\"" +
                                                (launched ? R"(, "LaunchHandle": "0")" : "") + "}]}");
    ASSERT_EQ(0, std::rename((appFile + ".tmp").c_str(), appFile.c_str()));
  };

  struct Case {
    const char* what;
    uint32_t self;  // this process's number (0: it signs nothing)
    std::string id, handle;
    bool launched, sent;
  } cases[] = {
      {"a peer that is down", 3022, "3006", "0", true, false},
      {"a peer that is online", 3022, "3006", "5", true, true},
      {"a request nobody signs", 0, "3006", "0", true, true},
      {"a peer whose handle is not kept", 3022, "3006", "0", false, true},
      {"the process's own port", 3006, "3006", "0", true, true},
  };
  for (const Case& c : cases) {
    ZetoSetProcIdentity(c.self, 7, 0);
    writeApp(c.id, c.handle, c.launched);
    NETP::SendHttpMsgReqStruct req("GET", "echo", 1);
    req.strURL = Base() + "/rest/echo/token";
    NETP::SendHttpMsgRspStruct rsp;
    const int result = NETP::DirectSendTheHttpMsg(req, rsp);
    EXPECT_EQ(c.sent ? 200 : HTTP_RESULT_CONNECT_FAILED, result) << c.what;
    if (result == 200) {
      EXPECT_EQ(c.self != 0, !Parse(rsp.strRspBody)["headers"]["x-service-token"].asString().empty()) << c.what;
    }
    EXPECT_EQ(c.launched && c.handle == "0" && c.id != std::to_string(c.self), ZetoWebPeerOffline("127.0.0.1", m_port))
        << c.what;
  }

  // Down when the request is made, online half a second later: sent then.
  ZetoSetProcIdentity(3022, 7, 0);
  writeApp("3006", "0", true);
  std::thread comesOnline([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    writeApp("3006", "9", true);
  });
  NETP::SendHttpMsgReqStruct req("GET", "echo", 5);
  req.strURL = Base() + "/rest/echo/token";
  NETP::SendHttpMsgRspStruct rsp;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(200, NETP::DirectSendTheHttpMsg(req, rsp));
  const auto took = std::chrono::steady_clock::now() - start;  // before the join: the send itself waited
  comesOnline.join();
  EXPECT_GE(took, std::chrono::milliseconds(400));
  EXPECT_FALSE(Parse(rsp.strRspBody)["headers"]["x-service-token"].asString().empty());

  ZetoSetProcIdentity(0, 0, 0);
  ::unsetenv("FILE_PUB_ROOT");
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  ZetoKeyStore::Instance().SetPath("");
}

TEST_F(NetpTest, MethodsAndTheRestAccessPoint) {
  Configure(R"({"rest": {"url": ")" + Base() + R"(/rest/"}})");
  EXPECT_EQ(Base() + "/rest", NETP::GetHttpReqIPAddr());

  struct Case {
    const char* method;
    const char* seen;
    const char* url;  // as given; "/..." goes to the access point's host
    const char* uri;
  } cases[] = {
      {"GET", "GET", "@/echo/dbbackuptimediff", "/rest/echo/dbbackuptimediff"},
      {"PUT", "PUT", "@/echo/pub-files", "/rest/echo/pub-files"},
      {"DEL", "DELETE", "/rest/echo/rule?subscribeURL=x", "/rest/echo/rule?subscribeURL=x"},
      {"DELETE", "DELETE", "/rest/echo", "/rest/echo"},
      {"post", "POST", "/rest/echo", "/rest/echo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    NETP::SendHttpMsgReqStruct req(c.method, "label", 60);
    req.strURL = c.url[0] == '@' ? NETP::GetHttpReqIPAddr() + (c.url + 1) : c.url;
    req.strReqBody = "{\"k\": 1}";
    NETP::SendHttpMsgRspStruct rsp;
    ASSERT_EQ(200, NETP::DirectSendTheHttpMsg(req, rsp));
    Json::Value echo = Parse(rsp.strRspBody);
    EXPECT_EQ(c.seen, echo["method"].asString());
    EXPECT_EQ(c.uri, echo["uri"].asString());
    EXPECT_EQ("{\"k\": 1}", echo["body"].asString());
  }

  // Without rest.url: the service address and the general web port.
  Configure(R"({"system": {"serviceIP": "127.0.0.2"}, "web": {"port": 18080}})");
  EXPECT_EQ("http://127.0.0.2:18080/rest", NETP::GetHttpReqIPAddr());
}

TEST_F(NetpTest, ExchangesInFlightAreBoundedWhenTheProcessSetsALimit) {
  // Six exchanges of 300 ms each, at most two at once: three rounds.
  NETP::SetHttpSendTaskParams(60, 10, 2);
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> senders;
  std::vector<int> results(6, 0);
  for (int i = 0; i < 6; ++i)
    senders.emplace_back([&, i] {
      NETP::SendHttpMsgReqStruct req("GET", "slow", 0);
      req.strURL = Base() + "/rest/echo";
      req.mapHttpHeader["X-Sleep-Ms"] = "300";
      NETP::SendHttpMsgRspStruct rsp;
      results[i] = NETP::DirectSendTheHttpMsg(req, rsp);
    });
  for (auto& t : senders) t.join();
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  NETP::SetHttpSendTaskParams(60, 0, 0);
  for (int r : results) EXPECT_EQ(200, r);
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
}

// Exchanges with one server go over one kept connection, whatever their
// method and status; a failed exchange leaves no broken connection behind.
TEST_F(NetpTest, ExchangesWithOneServerKeepTheirConnection) {
  auto send = [this](const char* method, const std::string& path, const char* status) {
    NETP::SendHttpMsgReqStruct req(method, "kept", 5);
    req.strURL = Base() + path;
    if (status != nullptr) req.mapHttpHeader["X-Answer-Status"] = status;
    req.strReqBody = std::string(method) == "GET" ? "" : "{}";
    NETP::SendHttpMsgRspStruct rsp;
    const int rc = NETP::DirectSendTheHttpMsg(req, rsp);
    return std::make_pair(rc, Parse(rsp.strRspBody)["peer"].asString());
  };
  const auto first = send("GET", "/rest/echo/a", nullptr);
  ASSERT_EQ(200, first.first);
  ASSERT_FALSE(first.second.empty());
  EXPECT_EQ(first, send("POST", "/rest/echo/b", nullptr));
  EXPECT_EQ(std::make_pair(503, first.second), send("PUT", "/rest/echo/c", "503"));
  EXPECT_EQ(first, send("DELETE", "/rest/echo/d", nullptr));

  NETP::SendHttpMsgReqStruct slow("GET", "slow", 1);
  slow.strURL = Base() + "/rest/echo";
  slow.mapHttpHeader["X-Sleep-Ms"] = "1500";
  NETP::SendHttpMsgRspStruct rsp;
  EXPECT_EQ(HTTP_RESULT_TIMEOUT, NETP::DirectSendTheHttpMsg(slow, rsp));
  EXPECT_EQ(200, send("GET", "/rest/echo/e", nullptr).first);
}

TEST_F(NetpTest, FailuresAndStatusesMapToResultCodes) {
  NETP::SendHttpMsgRspStruct rsp;

  NETP::SendHttpMsgReqStruct missing("GET", "missing", 60);
  missing.strURL = Base() + "/rest/none";
  EXPECT_EQ(404, NETP::DirectSendTheHttpMsg(missing, rsp));
  EXPECT_EQ(404, rsp.lStatusCode);
  EXPECT_FALSE(rsp.IsSucceedStatusCode());
  EXPECT_EQ(0u, NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));

  NETP::SendHttpMsgReqStruct db("GET", "db", 60);
  db.strURL = Base() + "/rest/echo";
  db.mapHttpHeader["X-Answer-Status"] = "590";
  EXPECT_EQ(590, NETP::DirectSendTheHttpMsg(db, rsp));
  EXPECT_EQ(590, rsp.lStatusCode);
  EXPECT_EQ(0u, NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));

  NETP::SendHttpMsgReqStruct slow("GET", "slow", 1);
  slow.strURL = Base() + "/rest/echo";
  slow.mapHttpHeader["X-Sleep-Ms"] = "2000";
  EXPECT_EQ(HTTP_RESULT_TIMEOUT, NETP::DirectSendTheHttpMsg(slow, rsp));
  EXPECT_EQ(0, rsp.lStatusCode);
  EXPECT_EQ(0x41032196u, NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));

  NETP::SendHttpMsgReqStruct refused("GET", "refused", 5);
  refused.strURL = "http://127.0.0.1:" + std::to_string(tolva_test::FreePort()) + "/rest/x";
  EXPECT_EQ(HTTP_RESULT_CONNECT_FAILED, NETP::DirectSendTheHttpMsg(refused, rsp));
  EXPECT_EQ(0x4103218Au, NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x4103218A));

  struct Bad {
    const char* method;
    const char* url;
  } bad[] = {{"PATCH", "/rest/echo"}, {"GET", ""}, {"GET", "127.0.0.1/rest"}, {"GET", "http://127.0.0.1:99999/x"},
             {"GET", "http://:80/x"}};
  for (const auto& b : bad) {
    SCOPED_TRACE(std::string(b.method) + " " + b.url);
    NETP::SendHttpMsgReqStruct req(b.method, "bad", 60);
    req.strURL = b.url;
    EXPECT_EQ(HTTP_RESULT_BAD_REQUEST, NETP::DirectSendTheHttpMsg(req, rsp));
    EXPECT_EQ(static_cast<unsigned long>(HTTP_RESULT_BAD_REQUEST), rsp.result);
  }

  // A response never sent counts as a failure.
  NETP::SendHttpMsgRspStruct fresh;
  EXPECT_EQ(0x41032196u, NETP::GetRetCodeByHttpRspResult(static_cast<int>(fresh.result), 0x41032196));
}

// A peer that answers every connection with plain text: https to it fails
// in the handshake. Endless, it answers 200 with a chunked body that never
// ends, until the client goes.
class PlainPeer {
 public:
  explicit PlainPeer(bool endless = false) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 16) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this, endless] {
      for (;;) {
        int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0 || m_stop) {
          if (c >= 0) ::close(c);
          return;
        }
        if (endless) {
          char request[4096];
          ssize_t got = ::recv(c, request, sizeof request, 0);
          (void)got;
          std::string chunk = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
          const std::string data(65536, 'z');
          char size[16];
          std::snprintf(size, sizeof size, "%zx\r\n", data.size());
          for (;;) {
            chunk += size + data + "\r\n";
            const ssize_t n = ::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (n <= 0 || m_stop) break;
            m_sent += static_cast<size_t>(n);
            chunk.erase(0, static_cast<size_t>(n));
          }
        } else {
          const char text[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          ssize_t n = ::write(c, text, sizeof text - 1);
          (void)n;
        }
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
      }
    });
  }
  ~PlainPeer() {
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
  }
  int Port() const { return m_port; }
  size_t Sent() const { return m_sent; }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<size_t> m_sent{0};
  std::thread m_thread;
};

// Failed exchanges hold on to nothing: a failed client goes with its
// transfer handle and TLS state, and the pool keeps only clients that got an
// answer. Heap in use on this thread after a warm-up, for refused http and
// https and a failed handshake, through the pool and through a client made
// for each exchange (as the REST helpers of the services do).
TEST_F(NetpTest, FailedExchangesKeepNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator: its leak check covers this build";
#else
  PlainPeer peer;
  ASSERT_GT(peer.Port(), 0);
  const int closed = tolva_test::FreePort();
  const std::vector<std::string> urls = {"http://127.0.0.1:" + std::to_string(closed) + "/rest/x",
                                         "https://127.0.0.1:" + std::to_string(closed) + "/rest/x",
                                         "https://127.0.0.1:" + std::to_string(peer.Port()) + "/rest/x"};
  const int level = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_FATAL);  // one warning per failure otherwise
  auto rounds = [&](int n) {
    for (int i = 0; i < n; ++i) {
      for (const std::string& url : urls) {
        NETP::SendHttpMsgReqStruct req("PUT", "failing", 5);
        req.strURL = url;
        NETP::SendHttpMsgRspStruct rsp;
        EXPECT_FALSE(HttpResultIsSuccess(NETP::DirectSendTheHttpMsg(req, rsp))) << url;
        CHttpClient client;
        client.setDomain("127.0.0.1");
        client.setPort(std::atoi(url.substr(url.rfind(':') + 1).c_str()));
        client.setScheme(url.substr(0, url.find(':')));
        client.setSSLSupport();
        client.setConnectTimeout(5);
        client.setRequestTimeout(5);
        CHttpRequest request;
        request.setVerb(HTTP_OPERATION_PUT);
        request.setUrlPath("/rest/x");
        CHttpResponse response;
        EXPECT_FALSE(HttpResultIsSuccess(client.synSendRequest(request, response, true))) << url;
      }
    }
  };
  rounds(20);
  const size_t before = mallinfo2().uordblks;
  rounds(100);
  const size_t after = mallinfo2().uordblks;
  ZetoHostLogSetLevel(level);
  // 600 failed exchanges: a leak of even 100 bytes each would show.
  EXPECT_LT(after, before + 48 * 1024) << before << " -> " << after;
#endif
}

// An answer body past the request's limit ends the exchange while it
// arrives: an endless body is refused after about the limit, not read until
// the time-out; without a limit of its own a request has the default one.
TEST_F(NetpTest, AnswerBodiesAreLimitedWhileTheyArrive) {
  PlainPeer endless(true);
  ASSERT_GT(endless.Port(), 0);
  NETP::SendHttpMsgReqStruct req("GET", "endless", 30);
  req.strURL = "http://127.0.0.1:" + std::to_string(endless.Port()) + "/rest/x";
  req.maxRspBodyBytes = 1u << 20;
  NETP::SendHttpMsgRspStruct rsp;
  EXPECT_EQ(HTTP_RESULT_TOO_LARGE, NETP::DirectSendTheHttpMsg(req, rsp));
  EXPECT_EQ("", rsp.strRspBody);
  EXPECT_EQ(0x41032196u, NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), 0x41032196));
  req.maxRspBodyBytes = 0;
  EXPECT_EQ(HTTP_RESULT_TOO_LARGE, NETP::DirectSendTheHttpMsg(req, rsp));
  // What the peer got out before the client went: the limits and the socket buffers.
  EXPECT_LT(endless.Sent(), NETP::SendHttpMsgReqStruct::kDefaultMaxRspBodyBytes + (32u << 20));

  // The echo of a 300 KB body: refused under a 100 KB limit, read in full under the default.
  NETP::SendHttpMsgReqStruct echo("POST", "echo", 30);
  echo.strURL = Base() + "/rest/echo";
  echo.strReqBody = "\"" + std::string(300000, 'e') + "\"";
  echo.maxRspBodyBytes = 100000;
  EXPECT_EQ(HTTP_RESULT_TOO_LARGE, NETP::DirectSendTheHttpMsg(echo, rsp));
  echo.maxRspBodyBytes = 0;
  EXPECT_EQ(200, NETP::DirectSendTheHttpMsg(echo, rsp));
  EXPECT_GT(rsp.strRspBody.size(), 300000u);
}

TEST(NetpResultCodes, TransferResultsToCodes) {
  struct Case {
    int result;
    unsigned long fallback;
    unsigned long code;
  } cases[] = {
      {200, 0x41032196, 0},
      {404, 0x41032196, 0},
      {590, 0x41032196, 0},
      {100, 0x41032196, 0},
      {99, 0x41032196, 0x41032196},
      {28, 0x4103218A, 0x4103218A},
      {0, 0x41032196, 0x41032196},
      {-1, 0x41032196, 0x41032196},
      {7, static_cast<unsigned long>(-1), static_cast<unsigned long>(-1)},
      {7, 0, 0x41032196},                    // no failure ever reads as 0
      {0x4103219E, 0x41032196, 0x4103219E},  // a code of its own is kept
      {0x42000042, 0x4103218A, 0x42000042},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(c.code, NETP::GetRetCodeByHttpRspResult(c.result, c.fallback));
  }
}

}  // namespace
