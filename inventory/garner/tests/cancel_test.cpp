// A temporary-table run of a command whose client cancels its mission, over
// the process-local transport: the run stops after the view being copied,
// keeps the rows written so far and ends with 0.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CmdMSG.h"
#include "GarnerTestEnv.h"
#include "InventoryEngines.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asninv_slidewindow.h"

using namespace VUDO_invda;

namespace {

// A test hands a scenario to a work task, and the engine run inside it calls back an observer that
// sends a cancel message to a second task of the same process. The process is thus both client and
// server, and messages go through its own task managers. The test waits for the work command's
// answer, so the result and the notices are complete when they are checked. The process must be
// started before anything is sent.
constexpr uint16_t kProc = 3023;
constexpr uint32_t kWork = 0x7203;
constexpr uint8_t kWorkTm = 5;
constexpr uint8_t kProgressTm = 246;

// One slot, filled by RunInTask just before it sends and read by OnWork in the task, so one
// scenario runs at a time.
std::function<void(ZetoGnlTask*)> g_scenario;

int OnWork(CmdMSG*, std::string&, ZetoGnlTask* task) {
  g_scenario(task);
  return 0;
}

bool StartProcess() {
  // The test runs once per back end in one process, so the start is done once and its outcome,
  // good or bad, is reused.
  static const bool started = [] {
    if (!InitProcessEnv(kProc, nullptr, false, 0, nullptr, true)) return false;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    // Two managers with a thread each: the work thread blocks in the observer until the cancel is
    // answered, so another thread has to serve it.
    for (auto [id, threads] : {std::pair<int, int>{kWorkTm, 1}, {kProgressTm, 1}}) {
      auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
      // InitEnv reports failure with 0, while InitProgressTask below reports success with 0.
      if (mgr->InitEnv() == 0) return false;
      app->TMInsertTaskMgr(mgr, false);
    }
    if (VUDO_util::InitProgressTask(kProgressTm) != 0) return false;
    ZetoTaskCreator::Instance()->RegisterRawCmd(kWork, kWorkTm, nullptr, &OnWork);
    return true;
  }();
  return started;
}

CmdMSG* Send(uint32_t code, const std::string& body, uint8_t tm) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = kProc;
  m->m_ucDstTmId = tm;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  // Stays null when no answer comes in time; otherwise the caller has to delete it.
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 30);
  return answer;
}

// Runs `scenario` in a command task of this process; true once answered.
bool RunInTask(std::function<void(ZetoGnlTask*)> scenario) {
  g_scenario = std::move(scenario);
  CmdMSG* answer = Send(kWork, "", kWorkTm);
  delete answer;
  return answer != nullptr;
}

// Cancels a mission of this client; true when the progress task took it.
bool Cancel(int32_t mission) {
  std::string body(reinterpret_cast<const char*>(&mission), sizeof mission);
  CmdMSG* answer = Send(VUDO_util::ZETO_PROGRESS_CANCEL_CMD, body, kProgressTm);
  const bool accepted = answer != nullptr && ZetoMsgGetErrorCode(answer) == 0;
  delete answer;
  return accepted;
}

// Records the notices; the client cancels its mission at the opening one.
class CancellingObserver : public CInventoryObserver {
 public:
  void OnProgress(const CInventoryProgressInfo& i) override {
    seen.push_back(std::to_string(i.m_iDone) + "/" + std::to_string(i.m_iTotal) + ":" + i.m_strText);
    // Cancel waits for its answer, so the mission is already cancelled when the first view is
    // copied.
    if (i.m_iDone == 0) cancelled = Cancel(42);
  }
  std::vector<std::string> seen;
  bool cancelled = false;
};

class GarnerCancel : public GarnerTest {
 protected:
  void SetUp() override {
    GarnerTest::SetUp();
    // A skip or fatal failure in the base SetUp ends only that function, so it is tested again
    // here.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(StartProcess());
  }
  // A port view over `n` ports of NE `ne`, registered for kind 7.
  void PortView(const std::string& name, int ne, int n) {
    Exec("create table InventoryDB.." + name + "_src (iDevId int, iShelfNo int, iSlotNo int, iPortNo int)");
    std::string ins;
    for (int p = 1; p <= n; ++p)
      ins += "insert into InventoryDB.." + name + "_src values (" + std::to_string(ne) + ",1,1," + std::to_string(p) +
             ");";
    Exec(ins);
    Exec("create view InventoryDB.." + name +
         " as select iDevId, 1 as iDevType, iShelfNo, iSlotNo, 0 as iSubSlotNo, iPortNo, 1 as iPortType, "
         "'ne' as strDevName, 'p' as strPortName, 1 as iPortAdminStatus, '10G' as strPortRate, 'a' as strAlias, "
         "'m' as strMemo, 'L' as strPortLevel, 0 as iPortDomainNo from InventoryDB.." +
         name + "_src");
    Exec("insert into InventoryDB..tbl_RegInventoryView values (7, 2010, 1, 'InventoryDB', '" + name + "', 1, 1, 0)");
  }
};

TEST_P(GarnerCancel, ACancelledRunKeepsTheRowsWrittenSoFarAndEndsWithZero) {
  PortView("view_a", 1, 3);
  PortView("view_b", 2, 4);
  PortView("view_c", 3, 5);
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(4, 0, 0), 1));
  CancellingObserver o;
  e.AddObserver(o);
  // Starts at 1 so that a scenario that never ran cannot pass for a result of 0.
  uint64_t rc = 1;
  ASSERT_TRUE(RunInTask([&](ZetoGnlTask* task) {
    VUDO_util::TETaskContext ctx(task);
    // Must be the number the observer cancels.
    ctx.SetMissionID(42);
    rc = e.WriteTempTable(CQueryCondition(), {}, {}, 1);
  }));
  // A complete run also gives 0, so the cancel itself is checked first; the row count then tells 3
  // from the full 3 + 4 + 5 = 12.
  ASSERT_TRUE(o.cancelled);
  EXPECT_EQ(0u, rc);
  EXPECT_EQ((std::vector<std::string>{"0/1:"}), o.seen) << "no notice after the cancelled view";
  EXPECT_EQ(3, Count("select count(*) from " + e.GetTempTableName())) << "the first view's rows stay";
}

GARNER_BOTH_BACKENDS(GarnerCancel);

}  // namespace
