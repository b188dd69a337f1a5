// Progress of the fibre commands: a command task registered under its
// client's mission reports SendFiberProgress percentages to the client (this
// process, over the process-local transport); a cancelled mission ends with
// 0x4200811F after 100; outside a task it counts as cancelled. The module's
// own service: sections and steps send 0, and without a progress manager
// every question of cancellation answers yes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "FiberErrors.h"
#include "FiberProgress.h"
#include "FiberProgressIF.h"
#include "LinkweaveTestEnv.h"
#include "VUDOProgress.h"
#include "ZetoTask.h"

namespace {

std::mutex g_mutex;
std::vector<int> g_percents;
std::vector<uint32_t> g_results;

int OnReport(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_percents.push_back(r.percent);
  }
  return -1;
}

// Body "<mission> <cancel>": reports (150, 4), (10, 0) and (40, 2).
int OnCommand(CmdMSG* req, std::string&, ZetoGnlTask* task) {
  int mission = 0, cancel = 0;
  std::sscanf(std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()).c_str(), "%d %d", &mission,
              &cancel);
  VUDO_util::fibre::TNProgressRegister reg(mission, task);
  if (cancel != 0) {
    VUDO_util::ClientMissionID id;
    VUDO_util::ProgressMgr::Instance()->GetMission(task, id);
    VUDO_util::ProgressMgr::Instance()->CancelMission(id);
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  g_results.push_back(SendFiberProgress(150, 4));
  g_results.push_back(SendFiberProgress(10, 0));
  g_results.push_back(SendFiberProgressIf(false, 40, 2));
  g_results.push_back(SendFiberProgressIf(true, 40, 2));
  return 0;
}

// Body "<mission>": the module's service registers the task, opens a
// section of 50 in 4 steps, sends two section steps and step 3; the
// progress read and the mission id go to g_results.
int OnSections(CmdMSG* req, std::string&, ZetoGnlTask* task) {
  const int mission = std::atoi(std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()).c_str());
  // The command's registration registers the task with the module's service.
  VUDO_util::fibre::TNProgressRegister reg(mission, task);
  VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance();
  progress->SetProgressSection(50, 4);
  progress->SendSectionStep("a");
  progress->SendSectionStep("b");
  progress->SendStep(3, "c");
  std::lock_guard<std::mutex> lock(g_mutex);
  g_results.push_back(static_cast<uint32_t>(progress->GetCurProgress()));
  g_results.push_back(static_cast<uint32_t>(progress->GetMissionID()));
  reg.UnRegister();
  g_results.push_back(static_cast<uint32_t>(progress->GetMissionID()));
  return 0;
}

// Without a progress manager: IsAbort, then SendProgressWithAbort (1: true).
int OnNoManager(CmdMSG*, std::string&, ZetoGnlTask*) {
  VUDO_util::fibre::TNProgressIF* progress = VUDO_util::fibre::TNProgressIF::Instance();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_results.push_back(progress->IsAbort() ? 1 : 0);
  g_results.push_back(progress->SendProgressWithAbort(40, "x") ? 1 : 0);
  return 0;
}

// Runs the command; the percentages reported, once `reports` of them have
// arrived (one-way reports may come after the answer).
std::vector<int> RunCommand(const std::string& body, size_t reports, uint32_t code = 0x7A21) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_percents.clear();
    g_results.clear();
  }
  CmdMSG* answer = lwtest::Send(code, body);
  EXPECT_EQ(0u, ZetoMsgGetErrorCode(answer));
  delete answer;
  tolva_test::WaitFor(
      [&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_percents.size() >= reports;
      },
      20000, 10);
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_percents;
}

TEST(FiberProgress, PercentagesAndCancellation) {
  lwtest::StartProcess();
  // Before the progress manager exists, inside a task.
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A23, 8, nullptr, &OnNoManager);
  ASSERT_EQ(nullptr, VUDO_util::ProgressMgr::Instance());
  RunCommand("", 0, 0x7A23);
  EXPECT_EQ((std::vector<uint32_t>{1, 1}), g_results);
  ASSERT_EQ(0, VUDO_util::InitProgressTask(246));
  // Reports are taken in order by a task manager of one thread.
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* reports = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1);
  ASSERT_NE(0, reports->InitEnv());
  app->TMInsertTaskMgr(reports, false);
  ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &OnReport);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A21, 8, nullptr, &OnCommand);

  // 150/4 sends 100 and then 170 (the manager keeps it within 100); 10/0
  // sends 10; 40/2 sends 80.
  EXPECT_EQ((std::vector<int>{100, 100, 10, 80}), RunCommand("31 0", 4));
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), g_results);
  // Cancelled: 100 before each refusal (150/4 sends its 100 first).
  EXPECT_EQ((std::vector<int>{100, 100, 100, 100}), RunCommand("32 1", 4));
  EXPECT_EQ((std::vector<uint32_t>{FIBER_ERR_TASK_CANCELED, FIBER_ERR_TASK_CANCELED, 0, FIBER_ERR_TASK_CANCELED}),
            g_results);
  // Outside a task nothing is sent and the mission counts as cancelled.
  EXPECT_EQ(FIBER_ERR_TASK_CANCELED, SendFiberProgress(10, 1));

  // Section steps and steps send 0 (base and scale 0, the step not
  // advancing); the progress read is 0; the mission id while registered.
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A22, 8, nullptr, &OnSections);
  EXPECT_EQ((std::vector<int>{0, 0, 0}), RunCommand("33", 3, 0x7A22));
  EXPECT_EQ((std::vector<uint32_t>{0, 33, 0}), g_results);
}

}  // namespace
