// Notices to client processes (12322) over a private NATS server, with the
// management-centre stand-in serving the message handler's data manager. The
// notices are addressed to this very process, whose task manager 0 keeps
// every message it gets.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "QuestorTestEnv.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"
#include "questorutils.h"

using namespace Questor;

namespace {

// Sends notices from the test thread and checks what arrives on the receiving side of the same
// process. KeepMgr makes a Keep task for a notice command; the task decodes the body and appends a
// copy of the message with its text to g_got, which g_mutex guards. The test polls the size of
// g_got after a send, so it knows which notice arrived before it sends the next. The environment
// joins the bus and starts the centre before the test runs.
constexpr uint16_t kSelf = 9311;
constexpr uint16_t kHandle = 6;

bool WaitFor(const std::function<bool()>& pred, int ms) { return tolva_test::WaitFor(pred, ms, 5); }

std::mutex g_mutex;
std::vector<std::pair<CmdMSG*, std::string>> g_got;  // header copy, decoded info

class Keep : public ZetoTask {
 public:
  explicit Keep(ZetoTaskMgr* m) : ZetoTask(m, "keep") {}
  int ZetoTaskCmdRecv(CmdMSG* msg) override {
    // The text is info/error code/level/device type. Code 0x42000030 is 1107296304 in decimal,
    // which gives "to one/1107296304/0/-1".
    AsnGdmIfNotifyMessage n;
    std::string info = AsnDecode(n, reinterpret_cast<const char*>(msg->Body()), msg->BodyLen())
                           ? n.strInfo.str() + "/" + std::to_string(static_cast<long long>(n.iErrorCode)) + "/" +
                                 std::to_string(static_cast<long long>(n.iLevel)) + "/" +
                                 std::to_string(static_cast<long long>(n.iDevType))
                           : "undecodable";
    std::lock_guard<std::mutex> lock(g_mutex);
    g_got.emplace_back(ZetoCloneCmdMsg(msg), info);
    return 0;
  }
};

class KeepMgr : public ZetoTaskMgr {
 public:
  KeepMgr() : ZetoTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 0, 1) {}
  ZetoTask* ZetoCreateTask(CmdMSG* msg) override {
    // Other commands, and a null message, get no task and so never reach g_got.
    return msg != nullptr && msg->m_ulCmdCode == kCmdNotifyClient ? new Keep(this) : nullptr;
  }
};

qtest::CentreStandIn g_centre;

class NotifyEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_centre.Join(kSelf, kHandle, new KeepMgr());
    // A fatal failure inside Join returns from Join alone, so it has to be asked for here to stop
    // SetUp.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    g_centre.StartCentre();
  }
  void TearDown() override { g_centre.Stop(); }
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new NotifyEnv());

}  // namespace

TEST(QuestorNotify, NoticesReachTheProcessOrEveryProcessOfItsId) {
  ASSERT_NE(nullptr, getMessageHandler());
  // The low 16 bits of 0x10006 are kHandle, and the notice must arrive without the broadcast flag.
  // Handle 0, used next, sets that flag.
  PrivateSendNotifyMsgToClient("to one", kSelf, 0x10000u | kHandle, 0x42000030u);
  ASSERT_TRUE(WaitFor(
      [] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_got.size() == 1;
      },
      10000));
  PrivateSendNotifyMsgToClient("to all", kSelf, 0, 7);
  ASSERT_TRUE(WaitFor(
      [] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_got.size() == 2;
      },
      10000));
  // Handle 0xFFFFFFFF must send nothing, so the notice after it is the third and not the fourth.
  PrivateSendNotifyMsgToClient("to nobody", kSelf, 0xFFFFFFFFu, 7);
  AsnKLDQueryClientHandle h;
  h.iProcID = kSelf;
  h.iProcHandle = kHandle;
  SendNotifyMsgToClient("by handle", 9, &h);
  ASSERT_TRUE(WaitFor(
      [] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_got.size() == 3;
      },
      10000));
  // The wait above ends at the third message. This pause gives an unwanted fourth one time to
  // arrive before the count is checked again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::lock_guard<std::mutex> lock(g_mutex);
  ASSERT_EQ(3u, g_got.size());
  std::map<std::string, CmdMSG*> byInfo;
  // Looked up by text, so the order of arrival does not matter. The map borrows the pointers held
  // in g_got and must not be used once the loop below has deleted them.
  for (auto& g : g_got) byInfo[g.second] = g.first;
  ASSERT_EQ(1u, byInfo.count("to one/1107296304/0/-1"));
  ASSERT_EQ(1u, byInfo.count("to all/7/0/-1"));
  ASSERT_EQ(1u, byInfo.count("by handle/9/0/-1"));
  EXPECT_EQ(kCmdNotifyClient, byInfo["to one/1107296304/0/-1"]->m_ulCmdCode);
  EXPECT_EQ(0, byInfo["to one/1107296304/0/-1"]->m_ucFlags & ZETO_MSGFLAG_BCAST);
  EXPECT_NE(0, byInfo["to all/7/0/-1"]->m_ucFlags & ZETO_MSGFLAG_BCAST);
  for (auto& g : g_got) {
    EXPECT_EQ(0, g.first->m_ucDstTmId);
    delete g.first;
  }
  g_got.clear();
}
