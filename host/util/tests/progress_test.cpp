// Progress reports and cancellation of command tasks, in one process: the
// test sends itself commands whose handlers report progress; the reports come
// back as messages to the test's own report handler.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CmdMSG.h"
#include "StaticLockSingletonTest.h"
#include "TNProgressIF.h"
#include "VUDOProgress.h"
#include "VUDOScriptProgress.h"
#include "VUDOTaskContext.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

using namespace VUDO_util;

namespace {

constexpr uint16_t kSelf = 9101;
constexpr uint32_t kWork = 0x7201;

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<ProgressReport> g_reports;
std::function<void(ZetoGnlTask*)> g_scenario;

int OnReport(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  ProgressReport r;
  if (DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_reports.push_back(r);
    g_cv.notify_all();
  }
  return -1;  // one-way
}

int OnWork(CmdMSG*, std::string&, ZetoGnlTask* task) {
  g_scenario(task);
  return 0;
}

CmdMSG* Request(uint32_t code, const std::string& body) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = kSelf;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  return m;
}

// Runs a scenario in a command task and waits for its answer.
uint32_t RunInTask(std::function<void(ZetoGnlTask*)> scenario) {
  g_scenario = std::move(scenario);
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(kWork, ""), answer, 20);
  uint32_t rc = ZetoMsgGetErrorCode(answer);
  delete answer;
  return rc;
}

uint32_t Cancel(int32_t missionNo) {
  std::string body(4, '\0');
  for (int i = 0; i < 4; ++i) body[i] = static_cast<char>((static_cast<uint32_t>(missionNo) >> (8 * i)) & 0xFF);
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(ZETO_PROGRESS_CANCEL_CMD, body), answer, 5);
  uint32_t rc = ZetoMsgGetErrorCode(answer);
  delete answer;
  return rc;
}

// The reports received so far, once `n` have arrived (or after 5 s).
std::vector<ProgressReport> Reports(size_t n) {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_cv.wait_for(lock, std::chrono::seconds(5), [n] { return g_reports.size() >= n; });
  std::vector<ProgressReport> out;
  out.swap(g_reports);
  return out;
}

std::vector<int> Percents(size_t n) {
  std::vector<int> out;
  for (const auto& r : Reports(n)) out.push_back(r.percent);
  return out;
}

TEST(ProgressSingleton, MadeAndDroppedUnderTheStaticObjectLock) {
  tolva_test::ExpectMadeOnceUnderStaticLock(&TNProgressIF::Instance, &TNProgressIF::Destroy);
  EXPECT_EQ(nullptr, TNProgressIF::m_pInstance);
}

class ProgressTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TOLVA_TRANSPORT", "local", 1);
    ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, false));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    // One thread takes the reports, so they are seen in the order sent.
    for (auto [id, threads] : {std::pair<int, int>{5, 2}, {6, 1}, {250, 2}})
      app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), id, threads), false);
    EXPECT_EQ(nullptr, ProgressMgr::Instance());
    EXPECT_EQ(-1, InitProgressTask(77));  // no such task manager
    ASSERT_EQ(0, InitProgressTask(250));
    ASSERT_NE(nullptr, ProgressMgr::Instance());
    ZetoTaskCreator::Instance()->RegisterRawCmd(kWork, 5, nullptr, &OnWork);
    ZetoTaskCreator::Instance()->RegisterRawCmd(ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &OnReport);
  }
  static void TearDownTestSuite() { ZetoAppMgr::Destroy(); }
};

TEST_F(ProgressTest, ReportWireFormat) {
  ProgressReport r{7, 45, "step 2"};
  std::string body = EncodeProgressReport(r);
  EXPECT_EQ(std::string("\x07\0\0\0\x2d\0\0\0\x06\0\0\0step 2", 18), body);
  ProgressReport back;
  ASSERT_TRUE(DecodeProgressReport(body.data(), body.size(), back));
  EXPECT_EQ(7, back.missionNo);
  EXPECT_EQ("step 2", back.text);
  EXPECT_FALSE(DecodeProgressReport(body.data(), body.size() - 1, back));  // text cut short
  EXPECT_FALSE(DecodeProgressReport(body.data(), 11, back));
  r.text.assign(ZETO_PROGRESS_TEXT_MAX + 10, 'x');
  EXPECT_EQ(12 + ZETO_PROGRESS_TEXT_MAX, EncodeProgressReport(r).size());
}

TEST_F(ProgressTest, SectionStepsAndStepsPlaceTheirPercentages) {
  int mission = -2, kept = -2;
  EXPECT_EQ(0u, RunInTask([&](ZetoGnlTask* task) {
              TNProgressRegister reg(7, task);
              TNProgressIF* p = TNProgressIF::Instance();
              mission = p->GetMissionID();
              p->SendProgress(20, "start");
              p->SetProgressSection(50, 4);
              for (int i = 0; i < 5; ++i) p->SendSectionStep("section");
            }));
  EXPECT_EQ(7, mission);
  EXPECT_EQ((std::vector<int>{20, 32, 45, 57, 70}), Percents(5));

  EXPECT_EQ(0u, RunInTask([&](ZetoGnlTask* task) {
              TNProgressRegister reg(7, task);
              // The host is told 9 (its reports go out under 9), the task keeps 7.
              TNProgressIF::Instance()->Register(9, task);
              kept = TNProgressIF::Instance()->GetMissionID();
              TNProgressIF::Instance()->SendProgress(60, nullptr);
            }));
  EXPECT_EQ(7, kept);
  std::vector<ProgressReport> got = Reports(1);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(9, got[0].missionNo);
  EXPECT_EQ(60, got[0].percent);

  EXPECT_EQ(0u, RunInTask([&](ZetoGnlTask* task) {
              TNProgressRegister reg(8, task);
              TNProgressIF* p = TNProgressIF::Instance();
              p->SendProgress(20, nullptr);
              ClientMissionID id;
              ASSERT_TRUE(ProgressMgr::Instance()->GetMission(task, id));
              ProgressMgr::Instance()->SetProgressScale(id, 0.5f);
              p->SendStep(10, "half scale");  // 10 x 0.5 + 20
              ProgressMgr::Instance()->RestoreProgressScale(id);
              p->SendStep(10, "full scale");  // 10 x 1 + 25
              // Ignored sections: no record, so no step is sent.
              for (auto [range, steps] : {std::pair<int, int>{101, 4}, {50, 0}, {-1, 4}}) {
                p->SetProgressSection(range, steps);
                p->SendSectionStep("ignored");
              }
              p->SetProgressSection(0, 4);  // the base unchanged
              p->SendSectionStep("zero range");
              mission = p->GetCurProgress();
            }));
  EXPECT_EQ((std::vector<int>{20, 25, 35, 35}), Percents(4));
  EXPECT_EQ(35, mission);
}

// A script job's detail repeats the percentage its gauge reached, with the
// detail text or none.
TEST_F(ProgressTest, ScriptDetailsRepeatTheGauge) {
  EXPECT_EQ(0u, RunInTask([&](ZetoGnlTask* task) {
              TNProgressRegister reg(11, task);
              VUDO_script::ResetIncreaseGauge();
              VUDO_script::SendIncreaseGauge(30, "step");
              VUDO_script::SendDetail();
              VUDO_script::SendDetail("reading NEs");
            }));
  std::vector<ProgressReport> got = Reports(3);
  ASSERT_EQ(3u, got.size());
  for (const ProgressReport& r : got) {
    EXPECT_EQ(11, r.missionNo);
    EXPECT_EQ(30, r.percent);
  }
  EXPECT_EQ("step", got[0].text);
  EXPECT_EQ("", got[1].text);
  EXPECT_EQ("reading NEs", got[2].text);
  VUDO_script::ResetIncreaseGauge();
}

TEST_F(ProgressTest, UnregisteredTasksAndThreadsWithoutTask) {
  TNProgressIF* p = TNProgressIF::Instance();
  EXPECT_TRUE(p->IsAbort());
  EXPECT_TRUE(p->SendProgressWithAbort(10, "x"));
  EXPECT_EQ(0, p->GetMissionID());
  EXPECT_EQ(0, p->GetCurProgress());
  p->Register(3, nullptr);  // nothing
  EXPECT_FALSE(IsTaskCanceled());
  EXPECT_EQ(0u, RunInTask([&](ZetoGnlTask* task) {
              TNProgressIF* q = TNProgressIF::Instance();
              EXPECT_FALSE(q->IsAbort());
              EXPECT_EQ(0, q->GetMissionID());
              q->SendProgress(40, "nobody listens");  // no mission: nothing leaves
              q->UnRegister(task);                    // never registered: harmless
              // A mission forgotten by its id takes its tasks with it.
              const ClientMissionID id(5, task->GetCurReqMsg());
              ProgressMgr::Instance()->RegisterMission(id, task);
              EXPECT_TRUE(ProgressMgr::Instance()->IsRegistered(task));
              EXPECT_EQ(0, ProgressMgr::Instance()->UnRegisterMission(id));
              EXPECT_FALSE(ProgressMgr::Instance()->IsRegistered(task));
              EXPECT_EQ(-1, ProgressMgr::Instance()->UnRegisterMission(id));
              SendProgress(41, "unregistered");
              TNProgressRegister reg(1, task);
              q->SendProgress(99, "marker");  // the only report
            }));
  EXPECT_EQ((std::vector<int>{99}), Percents(1));
}

TEST_F(ProgressTest, TheClientCancelsItsMission) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  bool sawCancel = false, contextSawCancel = false;
  std::thread client([&] {
    std::unique_lock<std::mutex> lock(m);
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return started; });
    lock.unlock();
    EXPECT_EQ(ZETO_ERR_NO_ROUTE, Cancel(41));  // not a mission of this client
    EXPECT_EQ(ZETO_SUCCESS, Cancel(42));
  });
  EXPECT_EQ(0u, RunInTask([&](ZetoGnlTask* task) {
              TETaskContext ctx(task);
              ctx.SetMissionID(42);
              ctx.SetUserID(5);
              ctx.SetTaskFlag("Nml_Fiber_Task_Flag", "a");
              ctx.SetTaskFlag("Nml_Fiber_Task_Flag", "b");
              EXPECT_EQ(&ctx, GetTaskContext());
              EXPECT_EQ("b", GetTaskContext()->GetTaskFlag("Nml_Fiber_Task_Flag"));
              EXPECT_EQ(1u, ctx.GetTaskFlagPairVec().size());
              SendProgress(10, "working");
              {
                std::lock_guard<std::mutex> lock(m);
                started = true;
              }
              cv.notify_all();
              for (int i = 0; i < 1000 && !IsTaskCanceled(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
              sawCancel = IsTaskCanceled();
              contextSawCancel = ctx.IsCanceled() && TNProgressIF::Instance()->IsAbort() &&
                                 TNProgressIF::Instance()->SendProgressWithAbort(90, "not sent");
            }));
  client.join();
  EXPECT_TRUE(sawCancel);
  EXPECT_TRUE(contextSawCancel);
  EXPECT_EQ(nullptr, GetTaskContext());
  EXPECT_EQ((std::vector<int>{10}), Percents(1));
  EXPECT_EQ(ZETO_ERR_NO_ROUTE, Cancel(42));  // the context unregistered it at its end
}

}  // namespace
