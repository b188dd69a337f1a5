// Token, rights and operation-log checks against the host security service:
// a fresh key file and management-centre database (SQLite) per test, tokens
// issued with the service's own issuer, and the "current message" of the
// task framework supplied by the test.

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "HandlerFactory.h"
#include "LocationInfo.h"
#include "PlinthLog.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "PlinthSecurityInternal.h"
#include "StaticLockSingletonTest.h"
#include "SysConfReader.h"
#include "TECmdMsg.h"
#include "TestSupport.h"
#include "ZETOCallChain.h"
#include "ZETOWebServer.h"
#include "ZetoKeyStore.h"
#include "ZetoLogInfo.h"
#include "ZetoProcess.h"
#include "ZetoRestCaller.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"

namespace {

CmdMSG* g_current = nullptr;
CmdMSG* CurrentMsg() { return g_current; }

std::mutex g_lock;
std::vector<std::string> g_lines;

// A command message from a client at ip, with a token when one is given.
CmdMSG* MakeMsg(uint32_t cmd, const std::string& token, const char* ip = "10.1.2.3") {
  CmdMSG* m = ZetoAllocCmdMsg(4);
  m->m_ulCmdCode = cmd;
  unsigned a, b, c, d;
  if (std::sscanf(ip, "%u.%u.%u.%u", &a, &b, &c, &d) == 4) {
    uint8_t* x = m->Bytes();
    x[4] = static_cast<uint8_t>(a);
    x[5] = static_cast<uint8_t>(b);
    x[6] = static_cast<uint8_t>(c);
    x[7] = static_cast<uint8_t>(d);
  }
  if (!token.empty()) {
    EXPECT_EQ(ZetoMsgSetToken(m, token), 0);
  }
  return m;
}

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolva_test::WriteFile(m_dir.File("deploy.json"), R"({ "dataDir": ")" + m_dir.Path() +
                                                         R"(/db", "defaultDatabase": "MCDB",
      "web": { "bind": "127.0.0.1", "port": 0 },
      "databases": { "*": [ { "type": "sqlite", "user": "", "password": "" } ] } })");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ZetoMsgSetCurrentMsgProvider(&CurrentMsg);
    setenv("OSS_ROOT", (m_dir.Path() + "/oss").c_str(), 1);
    uint32_t id = 7;
    ASSERT_EQ(0, ZetoGetSecStore().AddUser("user7", id));
    ASSERT_EQ(0, ZETOsm::IssueToken(7, "10.1.2.3", 3600, m_token));
    {
      std::lock_guard<std::mutex> lock(g_lock);
      g_lines.clear();
    }
    Plinth::SetLogTap([](int, unsigned int code, const std::string& text) {
      std::lock_guard<std::mutex> lock(g_lock);
      g_lines.push_back(code ? "E" + std::to_string(code) + " " + text : text);
    });
  }
  void TearDown() override {
    Plinth::SetLogTap(nullptr);
    delete g_current;
    g_current = nullptr;
    ZetoMsgSetCurrentMsgProvider(nullptr);
    unsetenv("OSS_ROOT");
    Plinth::QWhiteList::Destroy();
    ZetoKeyStore::Instance().SetPath("");
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  void Current(CmdMSG* m) {
    delete g_current;
    g_current = m;
  }
  // The index of the first line holding `part`, -1 when none does.
  static int LineOf(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (size_t i = 0; i < g_lines.size(); ++i)
      if (g_lines[i].find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
  }
  static void ClearLines() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.clear();
  }
  static bool Logged(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const auto& l : g_lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  void WriteNodeList(const std::string& json) {
    std::string dir = m_dir.Path() + "/manager/etc/sysconf";
    ASSERT_EQ(0, std::system(("mkdir -p " + dir + " " + m_dir.Path() + "/oss").c_str()));
    tolva_test::WriteFile(dir + "/nodelists.json", json);
  }

  tolva_test::TempDir m_dir;
  std::string m_token;
};

TEST_F(SecurityTest, MessagesWithoutTokenAreTrusted) {
  Current(MakeMsg(100, ""));
  EXPECT_EQ(Plinth::PreworkMessage(g_current), 1);
  std::string token = "x";
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0u);
  EXPECT_TRUE(token.empty());
  EXPECT_EQ(Plinth::checkMsgFromTrustDomain(nullptr), 0);
  EXPECT_EQ(Plinth::CheckRightNotNeOper(100, 1, 2), 0u);
  EXPECT_EQ(Plinth::getClientIP(), 0u);
}

TEST_F(SecurityTest, HookDropsWhiteListedTokenCommandsInvalidTokensAndUnreadableTokens) {
  ZetoSetProcIdentity(3023, 1, 0);
  tolva_test::WriteFile(m_dir.File("3023_QWhiteList.properties"),
                        "# comment\n\n   11534909  \t\r\nx   \n");
  ASSERT_EQ(Plinth::QWhiteList::Instance()->Init(m_dir.Path() + "/"), 0);
  std::vector<std::string> list;
  Plinth::QWhiteList::Instance()->GetWhiteList(list);
  EXPECT_EQ(list, (std::vector<std::string>{"11534909", "x"}));

  Current(MakeMsg(11534909, m_token));
  EXPECT_EQ(Plinth::PreworkMessage(g_current), 0);
  EXPECT_TRUE(Logged("[PreworkMessage] Q interface with token is illegal, ignore"));
  Current(MakeMsg(11534909, ""));
  EXPECT_EQ(Plinth::PreworkMessage(g_current), 1);
  Current(MakeMsg(42, m_token));
  EXPECT_EQ(Plinth::PreworkMessage(g_current), 1);
  EXPECT_EQ(Plinth::PreworkMessage(nullptr), 0);
  std::string forged = m_token;
  forged.back() = forged.back() == '0' ? '1' : '0';  // a MAC that cannot verify
  Current(MakeMsg(42, forged));
  EXPECT_EQ(Plinth::PreworkMessage(g_current), 0);
  EXPECT_TRUE(Logged("[PreworkMessage] Message's token is invalid, cmdcode=42"));

  // A token that cannot be read (lengths beyond the message) is not waved through.
  Current(MakeMsg(42, ""));
  g_current->m_usTokenLen = 500;
  EXPECT_EQ(Plinth::PreworkMessage(g_current), 0);
  EXPECT_EQ(Plinth::checkMsgFromTrustDomain(nullptr), -1);
  std::string token = "x";
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
  EXPECT_TRUE(token.empty());
  EXPECT_TRUE(Logged("[CheckTokenValid] check token return ERROR."));
  EXPECT_EQ(Plinth::CheckRightNotNeOper(1, 2, 3), 0x42005076u);

  // Init appends again; a missing file changes nothing; process 0 reads nothing.
  ASSERT_EQ(Plinth::QWhiteList::Instance()->Init(m_dir.Path() + "/"), 0);
  Plinth::QWhiteList::Instance()->GetWhiteList(list);
  EXPECT_EQ(list.size(), 4u);
  EXPECT_EQ(Plinth::QWhiteList::Instance()->Init(m_dir.Path() + "/none/"), 0);
  EXPECT_TRUE(Logged("WhiteList is not exist!"));
  ZetoSetProcIdentity(0x10000, 1, 0);
  EXPECT_EQ(Plinth::QWhiteList::Instance()->Init(m_dir.Path() + "/"), -1);
  ZetoSetProcIdentity(0, 0, 0);
}

TEST(QWhiteListInstance, MadeAndDeletedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&Plinth::QWhiteList::Instance, &Plinth::QWhiteList::Destroy);
}

TEST_F(SecurityTest, CheckTokenValidPaths) {
  std::string token;
  // The token's own terminal passes the ACL.
  Current(MakeMsg(1, m_token, "10.1.2.3"));
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0u);
  EXPECT_EQ(token, m_token);
  unsigned int uid = 0;
  EXPECT_EQ(Plinth::GetUserIDFromToken(uid), 7u);
  EXPECT_EQ(uid, 7u);
  EXPECT_EQ(Plinth::getClientIP(), (10u << 24) | (1u << 16) | (2u << 8) | 3u);

  // Another terminal: no ACL, no node list, no reachable IP white list: refused.
  Current(MakeMsg(1, m_token, "10.9.9.9"));
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
  EXPECT_TRUE(Logged("[CheckTokenValid] check token return ERROR."));
  EXPECT_EQ(Plinth::GetUserIDFromToken(uid), 0xFFFFFFFFu);

  // On the remote-client node list (only "1" is a server node): admitted,
  // as long as the token itself is valid.
  WriteNodeList(R"({"nodeList": {
      "0": {"hostname": "other", "IPAddresses": [{"IP": "10.9.9.8"}]},
      "1": {"hostname": "x-ZADIdoVuvora-1", "IPAddresses": [{"IP": " 10.9.9.9 "}, {"IP": "10.9.9.10"}]}}})");
  EXPECT_TRUE(Plinth::IsInRemoteClient("10.9.9.9"));
  EXPECT_TRUE(Plinth::IsInRemoteClient("10.9.9.10"));
  EXPECT_FALSE(Plinth::IsInRemoteClient("10.9.9.8"));
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0u);
  Current(MakeMsg(1, "ZT1:forged", "10.9.9.9"));
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
  // A token that cannot be read goes on as the empty one, which the node
  // list does not admit either.
  Current(MakeMsg(1, "", "10.9.9.9"));
  g_current->m_usTokenLen = 500;
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
  EXPECT_TRUE(token.empty());

  // A disabled user's token is refused even from its own terminal.
  ASSERT_EQ(0, ZetoGetSecStore().SetUserEnabled(7, false));
  Current(MakeMsg(1, m_token, "10.1.2.3"));
  EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), 0x42000030u);
  EXPECT_TRUE(Logged("[CheckTokenValid]:isValidToken ,check token is invalid !"));

  WriteNodeList("{ not json");
  EXPECT_FALSE(Plinth::IsInRemoteClient("10.9.9.9"));
  EXPECT_TRUE(Logged("[ParseJsonFile]parse file failed nodelists.json"));
}

// A blank address on a server node of the node list admits no client whose
// message carries no sender address; a client at a listed address still passes.
TEST_F(SecurityTest, NodeListAdmitsNoClientWithoutAddress) {
  WriteNodeList(R"({"nodeList": {
      "0": {"hostname": "NMS_Server-0", "IPAddresses": [{"IP": ""}, {"IP": "  "}, {"IP": "10.9.9.9"}]}}})");
  struct Case {
    const char* sender;  // "" leaves the message without a sender address
    bool admitted;
  } cases[] = {{"", false}, {"10.9.9.9", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    EXPECT_EQ(c.admitted, Plinth::IsInRemoteClient(c.sender));
    Current(MakeMsg(1, m_token, c.sender));
    std::string token;
    EXPECT_EQ(Plinth::CheckTokenValid(nullptr, token), c.admitted ? 0u : 0x42000030u);
  }
}

TEST_F(SecurityTest, IpWhiteListBodyAndDottedAddresses) {
  EXPECT_FALSE(Plinth::IpWhiteListBodyAdmits("[]", "10.0.0.1"));
  EXPECT_FALSE(Plinth::IpWhiteListBodyAdmits("[\"\"]  ", "10.0.0.1"));
  EXPECT_TRUE(Plinth::IpWhiteListBodyAdmits("[\"10.0.0.1\"]", "10.0.0.1"));
  EXPECT_FALSE(Plinth::IpWhiteListBodyAdmits("[\"10.0.0.1\"]", "10.0.0.2"));
  EXPECT_TRUE(Plinth::IpWhiteListBodyAdmits("[\"10.0.0.1\", \"FE80::1\"]", "fe80::1"));
  // A client without an address is not admitted by an empty entry.
  EXPECT_FALSE(Plinth::IpWhiteListBodyAdmits("[\"10.0.0.1\", \"\"]", ""));

  struct {
    const char* text;
    unsigned int want;
  } cases[] = {{"10.0.0.1", (10u << 24) | 1u}, {".1.2.3", 0}, {"10.11.300.4", 10u * 256 + 11},
               {"10.1.x.5", 10u * 256 + 1},   {"", 0},       {"1.2.3.4.5", 0x01020304u},
               {"1.2.", 0x0102u},             {"1..2", 1u},  {" 1 . 2 .3.4", 0x01020304u},
               {"010.0001.0.1", 0x0A010001u}, {"1.99999999999999999999.3", 1u},
               {"1.0000000255.3", 0x01FF03u}, {"1.0256.3", 1u}};
  for (const auto& c : cases) {
    unsigned int a = 99;
    Plinth::TEStr2Ip(c.text, a);
    EXPECT_EQ(a, c.want) << c.text;
  }
}

TEST_F(SecurityTest, RightsCheckCodes) {
  Current(MakeMsg(1, m_token));
  EXPECT_EQ(Plinth::CheckRightNotNeOper(5001, 3, 4), 0x42005079u);
  EXPECT_TRUE(Logged("CheckRight failed ,errorcode:1107316857,cmd:5001, otid:3, ostid:4, neid:0"));
  ASSERT_EQ(0, ZetoGetSecStore().AddRight(7, ZetoRight{3, 4, 0, 5001}));
  EXPECT_EQ(Plinth::CheckRightNotNeOper(5001, 3, 4), 0u);
  Current(MakeMsg(1, "ZT1:forged"));
  EXPECT_EQ(Plinth::CheckRightNotNeOper(5001, 3, 4), 0x42005078u);
  EXPECT_TRUE(Logged("checkAccess failed,errcode:"));
}

TEST_F(SecurityTest, OperationLogTakesUserFromTokenAndReportsFailures) {
  ZETOcommon::ZETOCallChainInstMgr* mrb = ZETOcommon::ZETOCallChainInstMgr::Instance("MRB");
  ASSERT_NE(mrb, nullptr);
  mrb->ClearReceived();
  EXPECT_EQ(Plinth::WriteOperationLog(nullptr, 0), 0x42000030u);
  EXPECT_TRUE(Logged("E1107296304 [Duruz]pLogInfo is null."));

  Plinth::SetFlag(1);
  Current(MakeMsg(77, m_token));
  ZetoLogInfo info;
  info.m_iCmdID = 77;
  info.m_iErrorCode = 0;
  Plinth::WriteOperationLog(&info, 0);
  EXPECT_EQ(info.m_uiUserID, 7u);
  EXPECT_EQ(info.m_uiClientIP, (10u << 24) | (1u << 16) | (2u << 8) | 3u);
  EXPECT_TRUE(Logged("[Duruz][WriteOperationLog]cmdcode 77 change userid from 0 to 7"));
  EXPECT_TRUE(mrb->Received().empty());

  info.m_iErrorCode = 5;
  info.SetOperateDesc("disk full");
  Plinth::WriteOperationLog(&info, 0);
  std::vector<std::string> got = mrb->Received();
  ASSERT_EQ(got.size(), 1u);
  const std::string& j = got[0];
  const char* keys[] = {"opsStatus", "errCode", "errDesc", "threadName", "className", "lineNum", "methodName"};
  size_t at = 0;
  for (const char* k : keys) {
    size_t p = j.find(std::string("\"key\":\"") + k + "\"");
    ASSERT_NE(p, std::string::npos) << k << " in " << j;
    EXPECT_GT(p, at) << k;  // in this order
    at = p;
  }
  EXPECT_NE(j.find(R"("key":"opsStatus","value":"4")"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("key":"errCode","value":"5")"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("key":"errDesc","value":"disk full")"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("key":"threadName","value":"xyz")"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("key":"methodName","value":"WriteOperationLog")"), std::string::npos) << j;
  EXPECT_NE(j.find(R"("annotationType":"STRING")"), std::string::npos) << j;

  // A server process's request (no token) keeps the module's user and
  // client; the user look-up of its empty token fails and costs a line.
  Plinth::SetFlag(0);
  mrb->ClearReceived();
  Current(MakeMsg(78, ""));
  ZetoLogInfo plain;
  plain.m_uiUserID = 3;
  plain.m_uiClientIP = 0x0A000001;
  plain.m_iErrorCode = 9;
  plain.m_iCmdID = 78;
  Plinth::WriteOperationLog(&plain, 0);
  EXPECT_EQ(plain.m_uiUserID, 3u);
  EXPECT_EQ(plain.m_uiClientIP, 0x0A000001u);
  EXPECT_TRUE(mrb->Received().empty());
  EXPECT_TRUE(Logged("[Duruz][WriteOperationLog]cmdcode 78 get userid from token error."));
  EXPECT_FALSE(Logged("cmdcode 78 get token error"));

  // A refused token costs a line; the record keeps the module's user.
  Current(MakeMsg(79, m_token, "10.7.7.7"));
  ZetoLogInfo refused;
  refused.m_uiUserID = 4;
  refused.m_iCmdID = 79;
  Plinth::WriteOperationLog(&refused, 0);
  EXPECT_EQ(refused.m_uiUserID, 4u);
  EXPECT_TRUE(Logged("[Duruz][WriteOperationLog]cmdcode 79 get token error."));
}

// A record with no request at hand (a module's own: a timer, start-up) is
// checked as a server process's message without a token: the check passes,
// the empty token's user look-up fails and costs its line, and the record
// keeps the module's user and client, as it does for such a message.
TEST_F(SecurityTest, OperationLogWithoutRequestKeepsTheModulesIds) {
  struct Case {
    const char* name;
    bool message;  // a server process's message without a token is current
    int cmd;
  };
  const Case cases[] = {{"tokenless message", true, 84}, {"no request at hand", false, 85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLines();
    Current(c.message ? MakeMsg(static_cast<uint32_t>(c.cmd), "") : nullptr);
    ZetoLogInfo info;
    info.m_uiUserID = 3;
    info.m_uiClientIP = 0x0A000001;
    info.m_iCmdID = c.cmd;
    Plinth::WriteOperationLog(&info, 0);
    EXPECT_EQ(info.m_uiUserID, 3u);
    EXPECT_EQ(info.m_uiClientIP, 0x0A000001u);
    const std::string cmd = std::to_string(c.cmd);
    const int check = LineOf("[Duruz][CheckTokenValid] start to Check Token !");
    const int passed = LineOf("[Duruz][ZetoMsgGetToken] the pMsg is not include Token ! return TE_SUCCEED ");
    const int lookup = LineOf("E1224605712 [Duruz][WriteOperationLog]cmdcode " + cmd + " get userid from token error.");
    ASSERT_GE(check, 0);
    ASSERT_GE(passed, 0);
    ASSERT_GE(lookup, 0);
    EXPECT_LT(check, passed);
    EXPECT_LT(passed, lookup);
    EXPECT_FALSE(Logged("[WriteOperationLog]ipAddr = "));
    EXPECT_FALSE(Logged("cmdcode " + cmd + " get token error."));
    EXPECT_FALSE(Logged("cmdcode " + cmd + " change userid"));
  }
}

// The record takes the client of the message's token before the token is
// checked, then the user behind it: the lines come in that order, for a
// token that passes and for one refused.
TEST_F(SecurityTest, OperationLogTakesTheClientBeforeTheTokenCheck) {
  struct Case {
    const char* sender;  // the message's sender address
    int cmd;
    const char* last;  // the line after the check's
  };
  const Case cases[] = {{"10.1.2.3", 82, "cmdcode 82 change userid from 0 to 7"},
                        {"10.7.7.7", 83, "cmdcode 83 get token error."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    ClearLines();
    Current(MakeMsg(c.cmd, m_token, c.sender));
    ZetoLogInfo info;
    info.m_iCmdID = c.cmd;
    Plinth::WriteOperationLog(&info, 0);
    EXPECT_EQ(info.m_uiClientIP, (10u << 24) | (1u << 16) | (2u << 8) | 3u);
    const int ip = LineOf("[WriteOperationLog]ipAddr = ");
    const int check = LineOf("[CheckTokenValid] start to Check Token !");
    const int last = LineOf(c.last);
    ASSERT_GE(ip, 0);
    ASSERT_GE(check, 0);
    ASSERT_GE(last, 0);
    EXPECT_LT(ip, check);
    EXPECT_LT(check, last);
  }
}

// A REST resource that writes an operation record of command 81 for its
// caller, as the web server verified it, and answers the record's user and
// client. Before it writes, the process's keys are those of `keysThen` when
// set: the token no longer verifies.
std::string g_keysThen;
class OperLogHandler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& resp) override {
    const bool user = ZetoRestCallerOf(req).kind == ZetoRestCallerKind::User;
    if (!g_keysThen.empty()) {
      ZetoKeyStore::Instance().SetPath(g_keysThen);
      ZetoKeyStore::Instance().Init();
    }
    ZetoLogInfo info;  // the module fills user 5 and client 9
    info.m_iCmdID = 81;
    info.m_uiUserID = 5;
    info.m_uiClientIP = 9;
    Plinth::WriteOperationLog(&info, 0);
    const std::string body = std::string(user ? "user " : "nobody ") + std::to_string(info.m_uiUserID) + " " +
                             std::to_string(info.m_uiClientIP);
    resp.setContentType("text/plain");
    resp.sendBuffer(body.data(), body.size());
  }
};
class OperLogFactory : public HandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* CreateHandler() override { return new OperLogHandler; }
};

// A REST request's record names the user and the terminal of the token the
// web server verified; the token is not verified again to learn them, so
// keys changed since (another install's here) do not change the record. A
// request without a user token keeps the module's user and client, its
// refused token costing a line.
TEST_F(SecurityTest, RestOperationLogTakesTheVerifiedCaller) {
  ZETOWebServer* server = ZETOWebServer::Instance();
  ASSERT_NE(server, nullptr);
  ASSERT_EQ(ZETOWEB_OK, server->regURI("/rest/oplog", new OperLogFactory));
  ASSERT_EQ(ZETOWEB_OK, server->start());
  const std::string ours = m_dir.File("keys/tolva.key");
  const std::string other = m_dir.File("keys/other.key");
  const std::string terminal = std::to_string((10u << 24) | (1u << 16) | (2u << 8) | 3u);
  struct Case {
    const char* name;
    std::string keysThen;
    bool token;
    std::string want;
  } cases[] = {
      {"keys unchanged", "", true, "user 7 " + terminal},
      {"keys changed after the request was accepted", other, true, "user 7 " + terminal},
      {"no user token", "", false, "nobody 5 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZetoKeyStore::Instance().SetPath(ours);
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    g_keysThen = c.keysThen;
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(server->GetPort()));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/rest/oplog", Poco::Net::HTTPMessage::HTTP_1_1);
    if (c.token) request.set(kZetoRestUserTokenHeader, m_token);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string body;
    Poco::StreamCopier::copyToString(in, body);
    EXPECT_EQ(200, static_cast<int>(response.getStatus()));
    EXPECT_EQ(c.want, body);
    EXPECT_EQ(!c.token, Logged("[WriteOperationLog]cmdcode 81 get token error."));
  }
  g_keysThen.clear();
  ZETOWebServer::Destroy();
  EXPECT_FALSE(Logged("cmdcode 81 get userid"));
}

// Records of one operation scope: each message's token is checked as it
// comes, so a refused one written after an accepted one keeps its own user.
TEST_F(SecurityTest, OperationLogScopeChecksEachMessage) {
  Plinth::OperLogCallerScope scope;
  struct Case {
    const char* ip;
    unsigned int userBefore, userAfter;
  } cases[] = {{"10.1.2.3", 0, 7}, {"10.7.7.7", 4, 4}, {"10.1.2.3", 0, 7}};
  for (const Case& c : cases) {
    Current(MakeMsg(77, m_token, c.ip));
    ZetoLogInfo info;
    info.m_iCmdID = 77;
    info.m_uiUserID = c.userBefore;
    Plinth::WriteOperationLog(&info, 0);
    EXPECT_EQ(info.m_uiUserID, c.userAfter) << c.ip;
  }
}

TEST_F(SecurityTest, FillLogInfoFromMessage) {
  ZetoLogInfo info;
  info.m_ucObjTypeID = 9;
  info.m_iObjSubTypeID = 8;
  std::strcpy(info.OperateObject, "old");
  EXPECT_EQ(Plinth::TEFillLogInfo(info, nullptr, 1, 0), 0xFFFFFFFFu);
  EXPECT_STREQ(info.OperateObject, "old");
  CmdMSG* m = MakeMsg(987654, "", "192.168.1.20");
  TECmdMsg te;
  te.FromCmdMsg(m);
  unsigned int code = 987654;
  unsigned long ok = 0, bad = 0x1234;
  EXPECT_EQ(Plinth::TEFillLogInfo(info, &te, code, ok), 0u);
  EXPECT_EQ(info.m_ucResult, 0);
  EXPECT_EQ(info.m_uiClientIP, (192u << 24) | (168u << 16) | (1u << 8) | 20u);
  EXPECT_EQ(info.m_iCmdID, 987654);
  // A command without operate information keeps type and subtype and clears the object.
  EXPECT_EQ(info.m_ucObjTypeID, 9);
  EXPECT_EQ(info.m_iObjSubTypeID, 8);
  EXPECT_STREQ(info.OperateObject, "");
  EXPECT_EQ(Plinth::FillLogInfo(info, m, bad), 0u);
  EXPECT_EQ(info.m_ucResult, 2);
  EXPECT_EQ(info.m_iErrorCode, 0x1234);
  EXPECT_EQ(Plinth::FillLogInfo(info, nullptr, bad), 0xFFFFFFFFu);
  delete m;
}

}  // namespace
