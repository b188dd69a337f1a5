// Who calls: user and service tokens sent by curl and by a Poco HTTP client
// to a running web server, as a resource sees them (ZetoRestCallerOf) and as
// it refuses them (ZetoRestRefuse). Tokens are made under a key file of the
// test's own.

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HandlerFactory.h"
#include "JsonUtils.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WebTestCurl.h"
#include "ZETOWebServer.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"
#include "ZetoSecurityToken.h"
#include "ZetoServiceSeal.h"

namespace {

using web_test::CurlAnswer;

constexpr uint32_t kAdmin = 7;  // the one user /rest/admin lets in
// The terminal the test's user tokens are issued for (not the client's
// address): a user caller tells it, so that nobody verifies the token again
// to learn it.
constexpr char kTerminal[] = "10.20.30.40";

const char* KindName(ZetoRestCallerKind k) {
  switch (k) {
    case ZetoRestCallerKind::None:
      return "none";
    case ZetoRestCallerKind::User:
      return "user";
    case ZetoRestCallerKind::Service:
      return "service";
    case ZetoRestCallerKind::Invalid:
      return "invalid";
  }
  return "?";
}

// /rest/who answers the caller it saw, then the caller asked again after it
// replaced the user token header (the first answer stands for the request).
// /rest/admin lets in user kAdmin and refuses everybody else.
class CallerHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    const ZetoRestCaller c = ZetoRestCallerOf(req);
    if (req.getURI() == "/rest/admin") {
      if (c.kind != ZetoRestCallerKind::User || c.userId != kAdmin) {
        ZetoRestRefuse(req, resp);
        return;
      }
    }
    Json::Value a;
    a["kind"] = KindName(c.kind);
    a["userId"] = c.userId;
    a["procId"] = c.procId;
    a["handle"] = c.handle;
    a["tokenIsTheHeader"] = !c.token.empty() && c.token == req.get(kZetoRestUserTokenHeader, "");
    a["errorSet"] = c.error != 0;
  a["terminal"] = c.terminalIp;
    req.set(kZetoRestUserTokenHeader, "replaced");
    a["again"] = KindName(ZetoRestCallerOf(req).kind);
    std::string text;
    JsonUtils::ToString(text, a);
    resp.setContentType("application/json");
    resp.sendBuffer(text.data(), text.size());
  }
};

class CallerFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new CallerHandler; }
};

std::mutex g_logMutex;
std::vector<std::string> g_log;
void Capture(int, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  g_log.push_back(std::string(component) + ": " + text);
}

class CallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("PROCESS_NAME");
    tolva_test::WriteFile(m_dir.File("deploy.json"), R"({"web": {"bind": "127.0.0.1", "port": 0}})");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
    ::mkdir(m_dir.File("keys").c_str(), 0700);
    UseKeys(m_dir.File("keys/tolva.key"));
    m_oldLevel = ZetoHostLogGetLevel();
    ZetoHostLogSetLevel(ZETO_HLOG_INFO);
    ZetoHostLogSetSink(&Capture);
    m_server = ZETOWebServer::Instance();
    ASSERT_NE(nullptr, m_server);
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/who", new CallerFactory));
    ASSERT_EQ(ZETOWEB_OK, m_server->regURI("/rest/admin", new CallerFactory));
    ASSERT_EQ(ZETOWEB_OK, m_server->start());
    m_port = m_server->GetPort();
  }
  void TearDown() override {
    ZETOWebServer::Destroy();
    ZetoHostLogSetSink(nullptr);
    ZetoHostLogSetLevel(m_oldLevel);
    ZetoSetProcIdentity(0, 0, 0);
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  static void UseKeys(const std::string& file) {
    ZetoKeyStore::Instance().SetPath(file);
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
  }
  CurlAnswer Get(const std::string& target, const std::vector<std::string>& headers) {
    std::vector<std::string> extra;
    for (const auto& h : headers) extra.insert(extra.end(), {"-H", h});
    return web_test::Curl(m_dir, m_port, target, extra);
  }
  static std::string LogText() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::string all;
    for (const auto& l : g_log) all += l + "\n";
    return all;
  }

  tolva_test::TempDir m_dir;
  ZETOWebServer* m_server = nullptr;
  int m_port = 0;
  int m_oldLevel = ZETO_HLOG_INFO;
};

std::string UserToken(uint32_t user, int64_t issuedAt = -1) {
  std::string t;
  EXPECT_EQ(0, ZETOsm::IssueToken(user, kTerminal, 3600, t, issuedAt));
  return t;
}

// A server process's signature of one request (with header lines
// "name: value").
std::string Signature(const std::string& target, uint16_t proc = 4100, uint16_t handle = 3, int64_t sentMs = -1,
                      const std::string& method = "GET", const std::vector<std::string>& lines = {}) {
  ZETOsm::RequestHeaders headers;
  for (const std::string& l : lines) headers.emplace_back(l.substr(0, l.find(':')), l.substr(l.find(':') + 1));
  const std::string t = ZETOsm::SignRequest(method, target, "", headers, proc, handle, false, sentMs);
  EXPECT_FALSE(t.empty());
  return t;
}

// The same text with its last hex digit changed: the signature no longer fits.
std::string Altered(std::string t) {
  t.back() = t.back() == '0' ? '1' : '0';
  return t;
}

TEST_F(CallerTest, EachTokenHeaderGivesItsKindOfCaller) {
  const int64_t longAgo = static_cast<int64_t>(std::time(nullptr)) - 7200;
  const int64_t staleMs = static_cast<int64_t>(std::time(nullptr)) * 1000 - ZETOsm::kSealMaxAgeMs - 5000;
  const std::string admin = UserToken(kAdmin), other = UserToken(8);
  std::string foreign, foreignWho, foreignAdmin;
  UseKeys(m_dir.File("keys/other.key"));  // another install's key
  foreign = UserToken(kAdmin);
  foreignWho = Signature("/rest/who");
  foreignAdmin = Signature("/rest/admin");
  UseKeys(m_dir.File("keys/tolva.key"));
  const std::string U = std::string(kZetoRestUserTokenHeader) + ": ";
  const std::string S = std::string(kZetoRestServiceTokenHeader) + ": ";
  using Headers = std::function<std::vector<std::string>(const std::string& target)>;
  auto fixed = [](std::vector<std::string> h) -> Headers { return [h](const std::string&) { return h; }; };
  // A signature each request, made for it (with the headers `signedWith`),
  // or made for something else; then the headers `more`.
  auto signed_ = [S](std::vector<std::string> more = {}, std::optional<std::vector<std::string>> signedWith = {}) {
    return Headers([S, more, signedWith](const std::string& target) {
      std::vector<std::string> h{S + Signature(target, 4100, 3, -1, "GET", signedWith.value_or(more))};
      h.insert(h.end(), more.begin(), more.end());
      return h;
    });
  };
  auto alteredSig = [S](const std::string& target) { return std::vector<std::string>{S + Altered(Signature(target))}; };

  struct Case {
    const char* name;
    Headers headers;
    const char* kind;
    uint32_t userId;
    uint16_t procId, handle;
    int adminStatus;  // what /rest/admin answers
  } cases[] = {
      {"no header", fixed({}), "none", 0, 0, 0, 401},
      {"forged user token", fixed({U + Altered(admin)}), "invalid", 0, 0, 0, 401},
      {"user token of another install", fixed({U + foreign}), "invalid", 0, 0, 0, 401},
      {"expired user token", fixed({U + UserToken(kAdmin, longAgo)}), "invalid", 0, 0, 0, 401},
      {"not a token", fixed({U + "admin"}), "invalid", 0, 0, 0, 401},
      {"empty user header", fixed({std::string(kZetoRestUserTokenHeader) + ";"}), "invalid", 0, 0, 0, 401},
      {"user header twice", fixed({U + admin, U + admin}), "invalid", 0, 0, 0, 401},
      {"a signature as user token", [U](const std::string& t) { return std::vector<std::string>{U + Signature(t)}; },
       "invalid", 0, 0, 0, 401},
      {"valid user token", fixed({U + admin}), "user", kAdmin, 0, 0, 200},
      {"valid token of a user without the right", fixed({U + other}), "user", 8, 0, 0, 403},
      {"a server process's signature of the request", signed_(), "service", 0, 4100, 3, 403},
      {"a signature older than its window",
       [S, staleMs](const std::string& t) { return std::vector<std::string>{S + Signature(t, 4100, 3, staleMs)}; },
       "invalid", 0, 0, 0, 401},
      {"a forged signature", alteredSig, "invalid", 0, 0, 0, 401},
      {"a signature made for another resource",
       [S](const std::string&) { return std::vector<std::string>{S + Signature("/rest/elsewhere")}; }, "invalid", 0, 0,
       0, 401},
      {"a signature made for another method",
       [S](const std::string& t) { return std::vector<std::string>{S + Signature(t, 4100, 3, -1, "DELETE")}; },
       "invalid", 0, 0, 0, 401},
      {"a signature of another install",
       [&](const std::string& t) {
         return std::vector<std::string>{S + (t == "/rest/who" ? foreignWho : foreignAdmin)};
       },
       "invalid", 0, 0, 0, 401},
      {"user token as signature", fixed({S + admin}), "invalid", 0, 0, 0, 401},
      {"both valid: the user, relayed", signed_({U + admin}), "user", kAdmin, 4100, 3, 200},
      {"a signature without a user token, a token added", signed_({U + admin}, std::vector<std::string>{}), "invalid",
       0, 0, 0, 401},
      {"a signature with a user token, the token left out", signed_({}, std::vector<std::string>{U + admin}), "invalid",
       0, 0, 0, 401},
      {"a signature with another user's token", signed_({U + admin}, std::vector<std::string>{U + other}), "invalid", 0,
       0, 0, 401},
      {"a signature without a user id, an id added", signed_({"x-user-id: 1"}, std::vector<std::string>{}), "invalid",
       0, 0, 0, 401},
      {"both, signature forged",
       [&](const std::string& t) {
         return std::vector<std::string>{S + Altered(Signature(t)), U + admin};
       },
       "invalid", 0, 0, 0, 401},
      {"both, user token expired", signed_({U + UserToken(kAdmin, longAgo)}), "invalid", 0, 0, 0, 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurlAnswer who = Get("/rest/who", c.headers("/rest/who"));
    ASSERT_EQ(200, who.status) << who.body;
    EXPECT_EQ(c.kind, who.json["kind"].asString());
    EXPECT_EQ(c.userId, who.json["userId"].asUInt());
    EXPECT_EQ(c.procId, who.json["procId"].asUInt());
    EXPECT_EQ(c.handle, who.json["handle"].asUInt());
    EXPECT_EQ(std::string(c.kind) == "user", who.json["tokenIsTheHeader"].asBool());
    EXPECT_EQ(std::string(c.kind) == "invalid", who.json["errorSet"].asBool());
    EXPECT_EQ(std::string(c.kind) == "user" ? kTerminal : "", who.json["terminal"].asString());
    EXPECT_EQ(c.kind, who.json["again"].asString());  // one answer per request

    CurlAnswer guarded = Get("/rest/admin", c.headers("/rest/admin"));
    EXPECT_EQ(c.adminStatus, guarded.status) << guarded.body;
    if (c.adminStatus != 200) {
      EXPECT_NE(std::string::npos, guarded.head.find("application/json"));
      ASSERT_TRUE(guarded.json.isObject()) << guarded.body;
      EXPECT_FALSE(guarded.json["message"].asString().empty());
    } else {
      EXPECT_EQ(c.kind, guarded.json["kind"].asString());
    }
  }
  // Refusals are logged by fingerprint; no token text ever reaches the log.
  const std::string log = LogText();
  EXPECT_NE(std::string::npos, log.find("GET /rest/admin refused with 401"));
  EXPECT_NE(std::string::npos, log.find(ZETOsm::TokenFingerprint(other)));
  for (const std::string& t : {admin, other, foreign, foreignWho}) {
    EXPECT_EQ(std::string::npos, log.find(t.substr(t.rfind(':')))) << "a token's signature is in the log";
  }
}

// A signature is taken once: the same request sent again (a copy captured on
// the way) is refused, while a new signature of the same request is taken.
TEST_F(CallerTest, ASignatureIsTakenOnce) {
  const std::string S = std::string(kZetoRestServiceTokenHeader) + ": ";
  const std::string once = Signature("/rest/who");
  CurlAnswer first = Get("/rest/who", {S + once});
  ASSERT_EQ(200, first.status) << first.body;
  EXPECT_EQ("service", first.json["kind"].asString());
  CurlAnswer again = Get("/rest/who", {S + once});
  ASSERT_EQ(200, again.status) << again.body;
  EXPECT_EQ("invalid", again.json["kind"].asString());
  CurlAnswer fresh = Get("/rest/who", {S + Signature("/rest/who")});
  EXPECT_EQ("service", fresh.json["kind"].asString());
}

TEST_F(CallerTest, AServerProcessSignsItsOwnRestCalls) {
  // Not registered yet: no number to name, no signature.
  ZetoSetProcIdentity(0, 0, 0);
  EXPECT_EQ("", ZetoRestSignature("GET", "/rest/who", ""));

  ZetoSetProcIdentity(4200, 5, 0);
  struct Case {
    const char* name;
    bool sign;
    const char* kind;
    uint16_t procId, handle;
  } cases[] = {
      {"signed", true, "service", 4200, 5},
      {"unsigned", false, "none", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(m_port));
    Poco::Net::HTTPRequest req(Poco::Net::HTTPRequest::HTTP_GET, "/rest/who", Poco::Net::HTTPMessage::HTTP_1_1);
    if (c.sign) req.set(kZetoRestServiceTokenHeader, ZetoRestSignature("GET", "/rest/who", ""));
    session.sendRequest(req);
    Poco::Net::HTTPResponse resp;
    std::istream& in = session.receiveResponse(resp);
    std::ostringstream body;
    body << in.rdbuf();
    ASSERT_EQ(200, resp.getStatus());
    Json::Value a;
    ASSERT_EQ(0, JsonUtils::ParseToJson(a, body.str())) << body.str();
    EXPECT_EQ(c.kind, a["kind"].asString());
    EXPECT_EQ(c.procId, a["procId"].asUInt());
    EXPECT_EQ(c.handle, a["handle"].asUInt());
  }

  // An install whose key file cannot be used: no signature.
  ZetoSetProcIdentity(4201, 1, 0);
  tolva_test::WriteFile(m_dir.File("keys/open.key"), "version=1\n");
  ::chmod(m_dir.File("keys/open.key").c_str(), 0644);
  ZetoKeyStore::Instance().SetPath(m_dir.File("keys/open.key"));
  EXPECT_EQ("", ZetoRestSignature("GET", "/rest/who", ""));
}

}  // namespace
