// Trap-server bindings, the comma coder and the text command frame. This
// test process is the trap dispatcher (0xB185, task manager 200) itself; the
// device-access REST service is a stand-in. Both record into one ordered log.

#include <gtest/gtest.h>
#include <json/json.h>

#include <vector>

#include "CHttpClient.h"
#include "JsonTestSupport.h"
#include "LightString.h"
#include "NECTrapServer.h"
#include "PlinthMemory.h"
#include "RestPeer.h"
#include "StringCoder.h"
#include "TetherlyTestEnv.h"

using namespace NEC;
using tolva_sim::RestPeer;
using tolva_test::ParseJson;

namespace {

struct TextSeen {
  uint32_t cmd = 0;
  std::vector<uint8_t> bytes;  // header and body as received
  std::string text;
};

std::mutex g_logMutex;
std::vector<std::string> g_order;
std::vector<TextSeen> g_texts;

void Record(const std::string& what) {
  std::lock_guard<std::mutex> l(g_logMutex);
  g_order.push_back(what);
}

int OnText(CmdMSG* msg, std::string& answer, ZetoGnlTask*) {
  TextSeen s;
  s.cmd = msg->m_ulCmdCode;
  s.bytes.assign(msg->Bytes(), msg->Bytes() + ZETO_MSG_HEAD_LEN + msg->BodyLen());
  s.text.assign(reinterpret_cast<const char*>(msg->Body()));
  {
    std::lock_guard<std::mutex> l(g_logMutex);
    g_texts.push_back(s);
    g_order.push_back("text " + std::to_string(s.cmd) + " " + s.text);
  }
  answer = "ok";
  return 0;
}

// A dispatcher that answers with an error code.
constexpr uint32_t kRefusedText = 0x3FFBED;
int OnRefusedText(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  answer = "no";
  return 5;
}

tolva_test::TempDir* g_dir = nullptr;
RestPeer* g_rest = nullptr;
int g_restStatus = 200;

class TrapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_dir = new tolva_test::TempDir();
    g_rest = new RestPeer(false, g_dir->Path());
    ASSERT_NE(0, g_rest->Port());
    g_rest->SetHandler([](const RestPeer::Request& r) {
      Record("rest " + r.path);
      return RestPeer::Answer{g_restStatus, "{}"};
    });
    tetherly_test::LoadDeploy(g_dir->File("deploy.json"), R"({"rest": {"url": ")" + g_rest->BaseUrl() +
                                                              R"("}, "dataDir": ")" + g_dir->Path() + R"("})");
    setenv("APP_CONF_FILE", g_dir->File("deploy.json").c_str(), 1);
    ASSERT_TRUE(tetherly_test::StartProcess(TRAP_DISPATCHER_PROC));
    ZetoTaskCreator::Instance()->RegisterRawCmd(TrapProxy::CMD_NE_BOUND, 200, nullptr, &OnText);
    ZetoTaskCreator::Instance()->RegisterRawCmd(TrapProxy::CMD_NE_REMOVED, 200, nullptr, &OnText);
    ZetoTaskCreator::Instance()->RegisterRawCmd(kRefusedText, 200, nullptr, &OnRefusedText);
  }
  static void TearDownTestSuite() {
    tetherly_test::StopProcess();
    delete g_rest;
    delete g_dir;
  }
  void SetUp() override {
    g_rest->ClearRequests();
    std::lock_guard<std::mutex> l(g_logMutex);
    g_order.clear();
    g_texts.clear();
  }
  static std::vector<std::string> Order() {
    std::lock_guard<std::mutex> l(g_logMutex);
    return g_order;
  }
  static std::vector<TextSeen> Texts() {
    std::lock_guard<std::mutex> l(g_logMutex);
    return g_texts;
  }
  static uint32_t U32(const std::vector<uint8_t>& b, size_t off) {
    uint32_t v;
    std::memcpy(&v, b.data() + off, 4);
    return v;
  }
  static uint16_t U16(const std::vector<uint8_t>& b, size_t off) {
    uint16_t v;
    std::memcpy(&v, b.data() + off, 2);
    return v;
  }
};

TEST(CommaCoder, EncodeAndTakeApart) {
  CCommaEncoder enc;
  EXPECT_EQ("", enc.GetText());
  EXPECT_EQ(0, enc.GetCount());
  enc << "10.0.0.1" << 3 << "10.0.0.2" << -4;
  EXPECT_EQ("10.0.0.1,3,10.0.0.2,-4", enc.GetText());
  EXPECT_EQ(4, enc.GetCount());
  CCommaDecoder dec("a,,b");
  EXPECT_EQ(3, dec.GetCount());
  std::string a, empty, b;
  dec >> a >> empty;
  EXPECT_EQ("a", a);
  EXPECT_EQ("", empty);
  EXPECT_EQ("b", dec.GetText());
  dec >> b;
  EXPECT_EQ("b", b);
  EXPECT_EQ("", dec.GetText());
  EXPECT_EQ(0, dec.GetCount());
  CCommaDecoder nums(" 12,-7,x9,");
  int n1 = 0, n2 = 0, n3 = 5, n4 = 5;
  nums >> n1 >> n2 >> n3 >> n4;
  EXPECT_EQ(12, n1);
  EXPECT_EQ(-7, n2);
  EXPECT_EQ(0, n3);
  EXPECT_EQ(0, n4);
}

// Runs before the fixture starts the process: there is no task manager yet.
TEST(SyncText, WithoutATaskManagerNothingIsSentAndTheSlotIsKept) {
  for (int id = 0; id <= 255; ++id) ASSERT_EQ(nullptr, ZetoAppMgr::Instance()->FindTaskMgrByID(static_cast<uint8_t>(id)));
  CmdMSG* kept = reinterpret_cast<CmdMSG*>(1);
  CmdMSG* answer = kept;
  EXPECT_EQ(-1, SendSyncStringMsgTask("x", TrapProxy::CMD_NE_BOUND, answer, 200, 1));
  EXPECT_EQ(kept, answer) << "the slot is cleared only right before the exchange";
}

TEST_F(TrapTest, TextFrameCarriesTheTextAndItsNul) {
  for (const std::string& text : {std::string("10.0.0.1,3"), std::string(""), std::string(300, 'z')}) {
    SetUp();
    CmdMSG* answer = reinterpret_cast<CmdMSG*>(1);
    ASSERT_EQ(0, SendSyncStringMsgTask(text, TrapProxy::CMD_NE_BOUND, answer, 200, 10));
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ("ok", std::string(reinterpret_cast<const char*>(answer->Body()), answer->BodyLen()));
    delete answer;
    std::vector<TextSeen> seen = Texts();
    ASSERT_EQ(1u, seen.size());
    const std::vector<uint8_t>& m = seen[0].bytes;
    const size_t len = text.size();
    ASSERT_EQ(50u + len + 1, m.size());
    EXPECT_EQ(len + 3, U32(m, 44)) << "text length plus 3";
    EXPECT_EQ(0, m[50 + len]) << "ends with the text's NUL";
    EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(m.data() + 50), len));
    EXPECT_EQ(10, m[0]);
    EXPECT_EQ(0u, U32(m, 4));
    EXPECT_EQ(ZetoGetDeskId(), U16(m, 8));
    EXPECT_EQ(0, U16(m, 10));
    EXPECT_EQ(ZetoGetProcHandle(), U16(m, 12));
    EXPECT_EQ(0, U16(m, 14));
    EXPECT_EQ(TRAP_DISPATCHER_PROC, U16(m, 16)) << "this process is the dispatcher too";
    EXPECT_EQ(0xB185, U16(m, 18));
    EXPECT_EQ(TrapProxy::CMD_NE_BOUND, U32(m, 20));
    EXPECT_EQ(6, m[24]);
    EXPECT_GE(U16(m, 38), 1000) << "the sending task's request id";
    EXPECT_EQ(0, U16(m, 40));
    EXPECT_EQ(8, m[48]) << "the first task manager there is";
    EXPECT_EQ(200, m[49]);
  }
  // Nobody serves the code: -1 after the time-out, no answer left.
  CmdMSG* answer = nullptr;
  EXPECT_EQ(-1, SendSyncStringMsgTask("x", 0x3FFBEE, answer, 200, 1));
  EXPECT_EQ(nullptr, answer);
  // Answered with an error: -1, the answer released and the slot cleared.
  answer = reinterpret_cast<CmdMSG*>(1);
  EXPECT_EQ(-1, SendSyncStringMsgTask("x", kRefusedText, answer, 200, 10));
  EXPECT_EQ(nullptr, answer);
}

TEST_F(TrapTest, BindingsGoToTheRestServiceThenToTheDispatcher) {
  std::list<_NEIP2SERVERID> bindings(3);
  auto it = bindings.begin();
  it->strNEIP = "10.0.0.2";
  (it++)->sServerID = 5;
  it->strNEIP = "10.0.0.1";
  (it++)->sServerID = 3;
  it->strNEIP = "10.0.0.2";
  it->sServerID = 7;
  CTrapServer::NotifyNECreated(bindings);
  std::vector<RestPeer::Request> seen = g_rest->Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ("/gatehouse/v1/netrapserver/action/regist", seen[0].path);
  Json::Value body = ParseJson(seen[0].body);
  ASSERT_TRUE(body.isArray());
  ASSERT_EQ(3u, body.size());
  EXPECT_EQ("10.0.0.2", body[0]["neIP"].asString());
  EXPECT_EQ(5, body[0]["trapServerID"].asInt());
  EXPECT_EQ("10.0.0.1", body[1]["neIP"].asString());
  EXPECT_EQ(7, body[2]["trapServerID"].asInt());
  EXPECT_NE(std::string::npos, seen[0].body.find('\n')) << "the writer's default, indented form";
  EXPECT_EQ(
      (std::vector<std::string>{"rest /gatehouse/v1/netrapserver/action/regist", "text 4193183 10.0.0.1,3,10.0.0.2,7"}),
      Order());
}

TEST_F(TrapTest, TransferSendsFourRequestsInOrder) {
  CTrapServer::NotifyNETransfer("10.1.1.1", 9);
  EXPECT_EQ((std::vector<std::string>{"rest /gatehouse/v1/netrapserver/action/delete", "text 4193184 10.1.1.1",
                                      "rest /gatehouse/v1/netrapserver/action/regist", "text 4193183 10.1.1.1,9"}),
            Order());
  std::vector<RestPeer::Request> seen = g_rest->Requests();
  ASSERT_EQ(2u, seen.size());
  Json::Value del = ParseJson(seen[0].body);
  ASSERT_TRUE(del["neIP"].isArray());
  EXPECT_EQ("10.1.1.1", del["neIP"][0].asString());
  EXPECT_EQ(9, ParseJson(seen[1].body)[0]["trapServerID"].asInt());
}

TEST_F(TrapTest, EmptyAndMissingAddresses) {
  std::list<NEIPString> none;
  CTrapServer::NotifyNEDelete(none);
  std::vector<RestPeer::Request> seen = g_rest->Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("null", seen[0].body) << "the body of no addresses is null";
  ASSERT_EQ(1u, Texts().size());
  EXPECT_EQ("", Texts()[0].text);

  SetUp();
  CTrapServer::NotifyNECreated("", 1);
  CTrapServer::NotifyNECreated(nullptr, 1);
  CTrapServer::NotifyNETransfer(nullptr, 1);
  CTrapServer::NotifyNEDelete(nullptr);
  std::list<_NEIP2SERVERID> empty;
  CTrapServer::NotifyNECreated(empty);
  EXPECT_TRUE(Order().empty()) << "nothing is sent";
  CTrapServer::NotifyNEDelete("");
  EXPECT_EQ((std::vector<std::string>{"rest /gatehouse/v1/netrapserver/action/delete", "text 4193184 "}), Order());
  EXPECT_EQ("", ParseJson(g_rest->Requests()[0].body)["neIP"][0].asString());
}

TEST_F(TrapTest, RestFailureDoesNotStopTheDispatcherText) {
  g_restStatus = 500;
  CTrapServer::NotifyNECreated("10.2.2.2", 4);
  g_restStatus = 200;
  EXPECT_EQ((std::vector<std::string>{"rest /gatehouse/v1/netrapserver/action/regist", "text 4193183 10.2.2.2,4"}),
            Order());
}

TEST(LightString, StorageComesFromTheSmallBlockPoolsInWholeWords) {
  const int before = Plinth::GetPoolStats(24).inUse;
  {
    NEIPString ip("192.168.100.200.extra");  // 21 characters: 22 bytes, a block of 24
    EXPECT_EQ("192.168.100.200.extra", std::string(ip.c_str()));
    EXPECT_EQ(before + 1, Plinth::GetPoolStats(24).inUse);
    std::list<NEIPString> copies{ip, ip};
    EXPECT_EQ(before + 3, Plinth::GetPoolStats(24).inUse);
  }
  EXPECT_EQ(before, Plinth::GetPoolStats(24).inUse) << "every block went back";
}

}  // namespace
