// Requests over libcurl against nginx on loopback, and the platform path for
// URLs under the IR base URL.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "CourierTestEnv.h"
#include "HttpMsgOper.h"
#include "HttpMsgOperImpl.h"
#include "SysConfReader.h"
#include "TestSupport.h"

using namespace COURIER;
using courier_test::Env;
using courier_test::TakeEchoLog;
using courier_test::Url;

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t bar = line.find('|'); bar != std::string::npos; bar = line.find('|', start)) {
    out.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

// The fields of the one request nginx logged since the last look.
std::vector<std::string> LoggedRequest() {
  std::string log = TakeEchoLog(1);
  while (!log.empty() && log.back() == '\n') log.pop_back();
  EXPECT_EQ(std::string::npos, log.find('\n')) << log;
  return Fields(log);
}

enum Field { kMethod, kUri, kXTest, kContentType, kUserAgent, kRequestId, kVia, kBody };

TEST(CourierRequest, EveryVerbSendsItsBodyAndHeaders) {
  CHttpMsgOper oper;
  TakeEchoLog();
  const std::string url = Url(Env().httpPort, "/echo?q=1");
  s_HttpMsgReq req;
  req.iContentType = 1;
  req.strReqBody = "{\"k\":1}";
  req.lstHttpHeader = {{"X-Test", "alpha"}};
  struct Verb {
    const char* method;
    int (CHttpMsgOper::*send)(const std::string&, const s_HttpMsgReq&, s_HttpMsgRsp&, long);
  };
  // Each verb twice, so a method setting never leaks into the next request.
  const Verb verbs[] = {{"POST", &CHttpMsgOper::SendHttpMsg_Post}, {"PUT", &CHttpMsgOper::SendHttpMsg_Put},
                        {"DELETE", &CHttpMsgOper::SendHttpMsg_Del}, {"POST", &CHttpMsgOper::SendHttpMsg_Post},
                        {"DELETE", &CHttpMsgOper::SendHttpMsg_Del}, {"PUT", &CHttpMsgOper::SendHttpMsg_Put}};
  for (const Verb& v : verbs) {
    s_HttpMsgRsp rsp;
    ASSERT_EQ(0, (oper.*v.send)(url, req, rsp, 10)) << v.method;
    EXPECT_EQ(200, rsp.lStatusCode);
    EXPECT_EQ("ok", rsp.strRspBody);
    EXPECT_EQ(0u, rsp.strRspHeader.find("HTTP/1.1 200 OK\r\n")) << rsp.strRspHeader;
    const auto f = LoggedRequest();
    ASSERT_EQ(8u, f.size());
    EXPECT_EQ(v.method, f[kMethod]);
    EXPECT_EQ("/echo?q=1", f[kUri]);
    EXPECT_EQ("alpha", f[kXTest]);
    EXPECT_EQ("application/json", f[kContentType]);
    EXPECT_EQ("{\\x22k\\x22:1}", f[kBody]);
    EXPECT_EQ(DefaultUserAgent(), f[kUserAgent]);
    EXPECT_EQ("-", f[kRequestId]);  // never on the libcurl path
  }
  // GET: no body, default JSON content type, caller's headers.
  s_HttpMsgRsp rsp;
  ASSERT_EQ(0, oper.SendHttpMsg_Get(url, {{"X-Test", "beta"}}, rsp, 10));
  auto f = LoggedRequest();
  EXPECT_EQ("GET", f[kMethod]);
  EXPECT_EQ("beta", f[kXTest]);
  EXPECT_EQ("application/json", f[kContentType]);
  EXPECT_EQ("-", f[kBody]);
  ASSERT_EQ(0, oper.SendHttpMsg_Get(url, rsp, 10));
  f = LoggedRequest();
  EXPECT_EQ("GET", f[kMethod]);
  EXPECT_EQ("-", f[kXTest]);
}

TEST(CourierRequest, ContentTypeAndUserAgentRules) {
  CHttpMsgOper oper;
  TakeEchoLog();
  const std::string url = Url(Env().httpPort, "/echo");
  const struct {
    int contentType;
    std::list<s_HttpHeader> headers;
    const char* wantType;
    const char* wantAgent;
  } cases[] = {
      {0, {}, "text/plain", nullptr},
      {1, {}, "application/json", nullptr},
      {2, {}, "-", nullptr},
      {2, {{"content-TYPE", "application/xml"}}, "application/xml", nullptr},
      {1, {{"Content-Type", "text/csv"}}, "text/csv", nullptr},
      {1, {{"uSeR-aGeNt", "probe/1.0"}, {"X-Test", "x"}}, "application/json", "probe/1.0"},
  };
  for (const auto& c : cases) {
    s_HttpMsgReq req;
    req.iContentType = c.contentType;
    req.strReqBody = "b";
    req.lstHttpHeader = c.headers;
    s_HttpMsgRsp rsp;
    ASSERT_EQ(0, oper.SendHttpMsg_Post(url, req, rsp, 10));
    const auto f = LoggedRequest();
    EXPECT_EQ(c.wantType, f[kContentType]) << c.contentType;
    EXPECT_EQ(c.wantAgent ? c.wantAgent : DefaultUserAgent(), f[kUserAgent]);
  }
}

// A header that would end its line early is refused before anything is
// sent, on the libcurl path and on the platform path alike.
TEST(CourierRequest, HeadersWithLineBreaksOrNulAreRefused) {
  CHttpMsgOper oper;
  TakeEchoLog();
  const std::vector<s_HttpHeader> bad = {
      {"X-Test", "a\r\nX-Injected: yes"},
      {"X-Test", "a\nX-Injected: yes"},
      {"X-Test", "a\rb"},
      {"X-Test", std::string("a\0b", 3)},
      {"X-Test: x\r\nX-Injected", "yes"},
      {"X Test", "v"},
      {"", "v"},
  };
  const std::string irUrl = Url(Env().irPort, "/rest/any", "https");
  for (const s_HttpHeader& h : bad) {
    s_HttpMsgReq req;
    req.lstHttpHeader = {{"X-Other", "fine"}, h};
    s_HttpMsgRsp rsp;
    EXPECT_EQ(HTTPMSG_INTERNAL, oper.SendHttpMsg_Post(Url(Env().httpPort, "/echo"), req, rsp, 10)) << h.strName;
    EXPECT_EQ(HTTPMSG_INTERNAL, oper.SendHttpMsg_Get(irUrl, {h}, rsp, 10)) << h.strName;
  }
  // Nothing of the above reached nginx: the next line is the next request's.
  s_HttpMsgReq req;
  req.lstHttpHeader = {{"X-Test", "after"}};
  s_HttpMsgRsp rsp;
  ASSERT_EQ(0, oper.SendHttpMsg_Post(Url(Env().httpPort, "/echo"), req, rsp, 10));
  const auto f = LoggedRequest();
  ASSERT_EQ(8u, f.size());
  EXPECT_EQ("after", f[kXTest]);
}

TEST(CourierRequest, NotFoundIsAnAnswerNotAFailure) {
  CHttpMsgOper oper;
  s_HttpMsgRsp rsp;
  ASSERT_EQ(0, oper.SendHttpMsg_Get(Url(Env().httpPort, "/missing"), rsp, 10));
  EXPECT_EQ(404, rsp.lStatusCode);
  EXPECT_EQ("no such resource", rsp.strRspBody);
  // The object stays usable.
  ASSERT_EQ(0, oper.SendHttpMsg_Get(Url(Env().httpPort, "/headers"), rsp, 10));
  EXPECT_EQ(200, rsp.lStatusCode);
  EXPECT_NE(std::string::npos, rsp.strRspHeader.find("X-Answer: forty-two\r\n"));
}

// A request carrying a service signature goes to a peer process's web port
// only while the supervisor keeps that peer online in its application file;
// otherwise nothing reaches the port and the call fails as an unreachable
// peer does.
TEST(CourierRequest, SignedRequestsGoOnlyToPeersThatAreOnline) {
  CHttpMsgOper oper;
  const std::string root = Env().root + "/online";
  const std::string conf = root + "/app.json", app = root + "/pub/WardtowerService/echo/echo-1/app_info.json";
  ASSERT_TRUE(courier_test::Run({"mkdir", "-p", root + "/pub/WardtowerService/echo/echo-1"}));
  tolva_test::WriteFile(conf, R"({"web": {"bind": "127.0.0.1"}, "processes": {"echo": {"web": {"port": )" +
                                  std::to_string(Env().httpPort) + "}}}}");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf));
  ASSERT_EQ(0, ::setenv("FILE_PUB_ROOT", (root + "/pub").c_str(), 1));
  struct Case {
    const char* handle;
    bool signedRequest, sent;
  } cases[] = {{"0", true, false}, {"4", true, true}, {"0", false, true}};
  TakeEchoLog();
  for (const Case& c : cases) {
    tolva_test::WriteFile(app + ".tmp", std::string(R"({"AppName": "echo", "ProcessInfo": [{"ProcessID": "3006",)") +
                                            R"( "ProcessHandle": ")" + c.handle + R"(", "LaunchHandle": "0"}]})");
    ASSERT_EQ(0, std::rename((app + ".tmp").c_str(), app.c_str()));
    s_HttpMsgReq req;
    if (c.signedRequest) req.lstHttpHeader = {{"x-service-token", "relayed"}};
    s_HttpMsgRsp rsp;
    EXPECT_EQ(c.sent ? 0 : HTTPMSG_TRANSFER,
              oper.SendHttpMsg_Get(Url(Env().httpPort, "/echo"), req.lstHttpHeader, rsp, 1))
        << c.handle << " " << c.signedRequest;
    const std::string logged = TakeEchoLog(c.sent ? 1 : 0);
    EXPECT_EQ(c.sent ? 1 : 0, std::count(logged.begin(), logged.end(), '\n')) << logged;
  }
  ::unsetenv("FILE_PUB_ROOT");
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(Env().root + "/app.json"));
}

TEST(CourierRequest, TransferFailureCodes) {
  CHttpMsgOper oper;
  s_HttpMsgRsp rsp;
  rsp.lStatusCode = 7;
  rsp.strRspBody = "stale";
  EXPECT_EQ(HTTPMSG_TIMEOUT, oper.SendHttpMsg_Get(Url(Env().httpPort, "/slow"), rsp, 1));
  EXPECT_EQ(0, rsp.lStatusCode);
  EXPECT_EQ("", rsp.strRspBody);
  // Nothing listens on a fresh port: connection refused (libcurl 7).
  EXPECT_EQ(HTTPMSG_TRANSFER, oper.SendHttpMsg_Get(Url(tolva_test::FreePort(), "/"), rsp, 5));
  // A text that is no http(s) URL fails as a transfer, the response reset.
  for (const char* url : {"/rest/no/host", "ftp://127.0.0.1/x", "http://"}) {
    rsp.lStatusCode = 7;
    rsp.strRspBody = "stale";
    EXPECT_EQ(HTTPMSG_TRANSFER, oper.SendHttpMsg_Get(url, rsp, 5)) << url;
    EXPECT_EQ(0, rsp.lStatusCode) << url;
    EXPECT_EQ("", rsp.strRspBody) << url;
  }
  // After failures the handle still works.
  EXPECT_EQ(0, oper.SendHttpMsg_Get(Url(Env().httpPort, "/ok"), rsp, 10));
  EXPECT_EQ("ok", rsp.strRspBody);
}

TEST(CourierRequest, IrBaseUrlsTakeThePlatformPathWithARequestId) {
  const std::string base = "https://127.0.0.1:" + std::to_string(Env().irPort);
  CHttpMsgOper oper;
  TakeEchoLog();
  s_HttpMsgReq req;
  req.iContentType = 0;
  req.strReqBody = "platform body";
  req.lstHttpHeader = {{"X-Test", "gamma"}, {"X-Request-Id", "mine"}};
  s_HttpMsgRsp rsp;
  ASSERT_EQ(0, oper.SendHttpMsg_Put(base + "/echo?x=1", req, rsp, 10));
  EXPECT_EQ(200, rsp.lStatusCode);
  EXPECT_EQ("ok", rsp.strRspBody);
  EXPECT_EQ(0u, rsp.strRspHeader.find("HTTP/1.1 200"));
  auto f = LoggedRequest();
  EXPECT_EQ("PUT", f[kMethod]);
  EXPECT_EQ("/echo?x=1", f[kUri]);
  EXPECT_EQ("gamma", f[kXTest]);
  EXPECT_EQ("text/plain", f[kContentType]);
  EXPECT_EQ("platform body", f[kBody]);
  EXPECT_EQ(DefaultUserAgent(), f[kUserAgent]);
  EXPECT_EQ("mine", f[kRequestId]);  // both are sent; nginx shows the first

  ASSERT_EQ(0, oper.SendHttpMsg_Get(base + "/echo", rsp, 10));
  f = LoggedRequest();
  EXPECT_EQ("GET", f[kMethod]);
  EXPECT_EQ("application/json", f[kContentType]);
  EXPECT_EQ(0u, f[kRequestId].find("RouteID-inst7-")) << f[kRequestId];

  ASSERT_EQ(0, oper.SendHttpMsg_Get(base + "/missing", rsp, 10));
  EXPECT_EQ(404, rsp.lStatusCode);
}

TEST(CourierRequest, ThreadsShareOneObject) {
  // Requests of one object are serialised on its handle; each response
  // record belongs to its caller.
  CHttpMsgOper oper;
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        s_HttpMsgRsp rsp;
        const std::string path = (t % 2) ? "/ok" : "/missing";
        if (oper.SendHttpMsg_Get(Url(Env().httpPort, path), rsp, 10) == 0 &&
            rsp.lStatusCode == ((t % 2) ? 200 : 404)) {
          ++good;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(20, good.load());
}

TEST(CourierRequest, RouteIdsCarryInstanceTimeAndSequence) {
  const std::string a = MakeRouteId();
  const std::string b = MakeRouteId();
  ASSERT_EQ(0u, a.find("RouteID-inst7-"));
  const auto seq = [](const std::string& id) { return std::stoul(id.substr(id.rfind('-') + 1)); };
  EXPECT_EQ(seq(a) + 1, seq(b));
}

}  // namespace
