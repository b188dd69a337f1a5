// The session-check and progress timers on the injectable clock, and the
// header of what the send task puts on the transport.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "CmdMSG.h"
#include "QuestorTestEnv.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_mgr.h"
#include "kld_frame_questor_timer.h"

using namespace Questor;

namespace {

constexpr uint16_t kProc = 4714;

bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return cond();
}

// Keeps a copy of every message addressed to it.
std::mutex g_mutex;
std::vector<std::string> g_captured;

class CaptureTask : public ZetoTask {
 public:
  explicit CaptureTask(ZetoTaskMgr* mgr) : ZetoTask(mgr, "capture") {}
  int ZetoTaskCmdRecv(CmdMSG* msg) override {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captured.emplace_back(reinterpret_cast<const char*>(msg->Bytes()), msg->WireLen());
    return 0;
  }
};

class CaptureMgr : public ZetoTaskMgr {
 public:
  CaptureMgr(uint8_t id) : ZetoTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), id, 1) {}
  ZetoTask* ZetoCreateTask(CmdMSG*) override { return new CaptureTask(this); }
};

class TimerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(kProc, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* work = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 40, 2);
    ASSERT_EQ(1, work->InitEnv());
    ASSERT_EQ(0, app->TMInsertTaskMgr(work, false));
    // Window answers (kind 7) go to the task they name: one waits on each
    // of task managers 41 and 0.
    for (auto [id, task] : std::vector<std::pair<uint8_t, uint16_t>>{{0, 4322}, {41, 4321}}) {
      auto* cap = new CaptureMgr(id);
      ASSERT_EQ(1, cap->InitEnv());
      ASSERT_EQ(0, app->TMInsertTaskMgr(cap, false));
      ASSERT_TRUE(cap->TMInsertStaticTask(new CaptureTask(cap), task));
    }
  }
  void SetUp() override { zeto::SetClock(&clock); }
  void TearDown() override { zeto::SetClock(nullptr); }
  ZetoTaskMgr* Work() { return ZetoAppMgr::Instance()->FindTaskMgrByID(40); }
  zeto::ManualClock clock;
};

uint16_t U16(const std::string& b, size_t off) {
  uint16_t v;
  std::memcpy(&v, b.data() + off, 2);
  return v;
}
uint32_t U32(const std::string& b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}

}  // namespace

TEST_F(TimerTest, SessionCheckRunsEvery900AndReArms) {
  std::atomic<int> checks{0};
  CKLDWinMemTimerTask::SetSessionCheck([&](ZetoTask*) { ++checks; });
  auto* task = new CKLDWinMemTimerTask(Work(), "questortimer");
  ASSERT_TRUE(Work()->TMInsertStaticTask(task, 19));
  qtest::TraceTap tap;
  task->InitTaskCmdReqProcess(nullptr);
  EXPECT_EQ(5, task->ZetoGetTaskState());
  long first = task->GetSessionTimerID();
  ASSERT_GT(first, 0);
  clock.Advance(std::chrono::seconds(899));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(0, checks.load());
  for (int i = 1; i <= 2; ++i) {
    clock.Advance(std::chrono::seconds(i == 1 ? 1 : 900));
    ASSERT_TRUE(WaitFor([&] { return checks.load() == i; })) << i;
    ASSERT_TRUE(WaitFor([&] { return task->GetSessionTimerID() > 0 && task->GetSessionTimerID() != first; }));
    first = task->GetSessionTimerID();
  }
  EXPECT_EQ(2u, tap.Starting("[CKLDWinMemTimerTask::ZetoTaskTimeInterval]m_tTimerIDUserSession begin").size());
  // With no session manager installed the timer only re-arms.
  CKLDWinMemTimerTask::SetSessionCheck(nullptr);
  clock.Advance(std::chrono::seconds(900));
  ASSERT_TRUE(WaitFor([&] { return task->GetSessionTimerID() != first; }));
  EXPECT_EQ(2, checks.load());
  EXPECT_EQ(5, task->ZetoGetTaskState());
  task->DelTaskTimeInterval(task->GetSessionTimerID());
}

// The questor timer also runs the handshake pass: a window whose client
// sent no handshake since the last pass is dropped.
TEST_F(TimerTest, HandshakePassesDropWindowsWithoutHandshake) {
  struct Dropped : CHandshakeEventHandler {
    CHandshakeEventHandler* Clone() override { return new Dropped(); }
    int OnClearGarbage(const KLDQueryClientHandle& h) override {
      CKLDHandshakeMgr::Instance()->UnRegister(h);
      return 7;
    }
    int OnHandshake(const KLDQueryClientHandle&) override { return 0; }
  } handler;
  KLDQueryClientHandle quiet, talking;
  quiet.iProcID = talking.iProcID = 3003;
  quiet.iProcHandle = 61;
  talking.iProcHandle = 62;
  quiet.iControlHandle = talking.iControlHandle = 1;
  CKLDHandshakeMgr::Instance()->Register(quiet, &handler);
  CKLDHandshakeMgr::Instance()->Register(talking, &handler);
  CKLDWinMemTimerTask::SetSessionCheck([](ZetoTask*) {});
  auto* task = new CKLDWinMemTimerTask(Work(), "questortimer");
  ASSERT_TRUE(Work()->TMInsertStaticTask(task, 23));
  task->InitTaskCmdReqProcess(nullptr);
  ASSERT_GT(task->GetHandshakeTimerID(), 0);
  // A new window survives its first pass.
  task->ZetoTaskTimeInterval(task->GetHandshakeTimerID());
  EXPECT_EQ(0, CKLDHandshakeMgr::Instance()->GetHandshakeCount(quiet));
  KLDClientHandle c;
  c.iProcID = 3003;
  c.iProcHandle = 62;
  CKLDHandshakeMgr::Instance()->Handshake(c);
  // The next pass drops the window that heard nothing.
  task->ZetoTaskTimeInterval(task->GetHandshakeTimerID());
  EXPECT_EQ(-1, CKLDHandshakeMgr::Instance()->GetHandshakeCount(quiet));
  EXPECT_EQ(0, CKLDHandshakeMgr::Instance()->GetHandshakeCount(talking));
  ASSERT_GT(task->GetHandshakeTimerID(), 0) << "re-armed";
  CKLDHandshakeMgr::Instance()->UnRegister(talking);
  task->DelTaskTimeInterval(task->GetHandshakeTimerID());
  task->DelTaskTimeInterval(task->GetSessionTimerID());
  CKLDWinMemTimerTask::SetSessionCheck(nullptr);
}

TEST_F(TimerTest, ProgressTimerFiresOnceAndUnknownTimersGo) {
  auto* task = new CKLDReportProgressTimerTask(Work());
  ASSERT_TRUE(Work()->TMInsertStaticTask(task, 17));
  EXPECT_EQ(-1, task->GetTimerID());
  EXPECT_EQ(0, task->GetPeriod());
  task->InitTaskCmdReqProcess(nullptr);
  EXPECT_EQ(1, task->GetStarted());
  EXPECT_EQ(2, task->GetPeriod());
  ASSERT_GT(task->GetTimerID(), 0);
  clock.Advance(std::chrono::seconds(2));
  ASSERT_TRUE(WaitFor([&] { return task->GetTimerID() == -1; }));
  EXPECT_EQ(1, task->GetStarted());
  task->Start();  // still marked started: no new timer
  EXPECT_EQ(-1, task->GetTimerID());

  qtest::TraceTap tap;
  long stray = task->SetTaskTimeInterval(5);
  clock.Advance(std::chrono::seconds(5));
  ASSERT_TRUE(WaitFor([&] { return tap.Has("[CKLDReportProgressTimerTask::ZetoTaskTimeInterval] : unkonwn timer."); }));
  // The handler traces before it deletes the timer.
  ASSERT_TRUE(WaitFor([&] { return !ZetoAppMgr::Instance()->TimerAlive(stray); }));
  EXPECT_EQ(-1, task->DelTaskTimeInterval(stray));  // already deleted
  clock.Advance(std::chrono::seconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(1u, tap.Lines().size());

  task->Switch(true);
  const long earlier = task->GetTimerID();
  EXPECT_GT(earlier, 0);
  // Switching on again arms a new timer; the earlier one runs on, and its
  // event is taken for an unknown timer and deleted.
  task->Switch(true);
  EXPECT_NE(earlier, task->GetTimerID());
  EXPECT_TRUE(ZetoAppMgr::Instance()->TimerAlive(earlier));
  tap.Clear();
  clock.Advance(std::chrono::seconds(2));
  ASSERT_TRUE(WaitFor([&] { return !ZetoAppMgr::Instance()->TimerAlive(earlier); }));
  EXPECT_TRUE(tap.Has("[CKLDReportProgressTimerTask::ZetoTaskTimeInterval] : unkonwn timer."));
  ASSERT_TRUE(WaitFor([&] { return task->GetTimerID() == -1; }));
  task->Switch(true);
  EXPECT_GT(task->GetTimerID(), 0);
  task->Switch(false);
  EXPECT_EQ(-1, task->GetTimerID());
  EXPECT_EQ(0, task->GetStarted());
  task->Start();
  EXPECT_GT(task->GetTimerID(), 0);
  task->Stop();
  EXPECT_EQ(-1, task->GetTimerID());
}

TEST_F(TimerTest, SendTaskHeaderFields) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captured.clear();
  }
  CKLDQuestorSendTask send(Work(), "sendtask");
  const std::string payload("\x30\x03\x02\x01\x07", 5);
  uint16_t handle = ZetoGetProcHandle();
  ASSERT_EQ(
      0, send.SendAsynMsg(payload.data(), static_cast<uint32_t>(payload.size()), 12636, kProc, handle, 6, 7, 4321, 41));
  ASSERT_EQ(
      0, send.SendAsynMsg(payload.data(), static_cast<uint32_t>(payload.size()), 12636, kProc, handle, 6, 7, 4322, -1));
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_captured.size() == 2;
  }));
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const std::string& b : g_captured) {
    ASSERT_GE(b.size(), 55u);
    EXPECT_EQ(10, static_cast<uint8_t>(b[0]));
    EXPECT_EQ(6, U16(b, 10));
    EXPECT_EQ(handle, U16(b, 12));
    EXPECT_EQ(handle, U16(b, 14));
    EXPECT_EQ(kProc, U16(b, 16));
    EXPECT_EQ(kProc, U16(b, 18));
    EXPECT_EQ(12636u, U32(b, 20));
    EXPECT_EQ(7, static_cast<uint8_t>(b[24]));
    EXPECT_EQ(send.GetTaskID(), U16(b, 38));
    EXPECT_EQ(payload.size() + 2, U32(b, 44));
    EXPECT_EQ(40, static_cast<uint8_t>(b[48]));
    EXPECT_EQ(payload, b.substr(50, payload.size()));
  }
  // Either order; -1 leaves the destination task manager byte at 0.
  std::map<uint16_t, uint8_t> tmByTask;
  for (const std::string& b : g_captured) tmByTask[U16(b, 40)] = static_cast<uint8_t>(b[49]);
  EXPECT_EQ((std::map<uint16_t, uint8_t>{{4321, 41}, {4322, 0}}), tmByTask);
}

// The query base's raw send fills the same header fields through the task.
TEST_F(TimerTest, QueryBaseSendsRawMessagesThroughATask) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captured.clear();
  }
  struct Query : CKLDQuestor {
    int32_t DoQuery(const _KLDQueryCondition&, const _KLDQueryBasicParas&, Plinth::CKLDTableObject&,
                    AsnKLDUnifyQueryRet&, tagKLDIndexType, int) override {
      return 0;
    }
  } q;
  CKLDQuestorSendTask send(Work(), "sendtask");
  const std::string payload("\x30\x00", 2);
  uint16_t handle = ZetoGetProcHandle();
  qtest::TraceTap tap;
  EXPECT_EQ(-1, q.SendAsynMsg(nullptr, payload.data(), 2, 12636, kProc, handle, 6, 7, 4321, 41));
  EXPECT_TRUE(tap.Has("[CKLDQuestor::SendAsynMsg]: new ZetoCmdMSG Failed!"));
  ASSERT_EQ(0, q.SendAsynMsg(&send, payload.data(), 2, 12636, kProc, handle, 6, 7, 4321, 41));
  ASSERT_TRUE(WaitFor([] {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_captured.size() == 1;
  }));
  std::lock_guard<std::mutex> lock(g_mutex);
  const std::string& b = g_captured[0];
  ASSERT_GE(b.size(), 52u);
  EXPECT_EQ(10, static_cast<uint8_t>(b[0]));
  EXPECT_EQ(6, U16(b, 10));
  EXPECT_EQ(kProc, U16(b, 18));
  EXPECT_EQ(12636u, U32(b, 20));
  EXPECT_EQ(7, static_cast<uint8_t>(b[24]));
  EXPECT_EQ(send.GetTaskID(), U16(b, 38));
  EXPECT_EQ(4321, U16(b, 40));
  EXPECT_EQ(4u, U32(b, 44));
  EXPECT_EQ(41, static_cast<uint8_t>(b[49]));
  EXPECT_EQ(payload, b.substr(50, 2));
}
