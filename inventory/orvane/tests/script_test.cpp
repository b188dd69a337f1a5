// The customer import run by the host's script manager on a command task: its
// progress is the import gauge's step (every 100 commands) and a cancel of
// the command's mission ends it with 0x42008271 before the next command.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrvaneScript.h"
#include "OrvaneTestEnv.h"
#include "VUDOProgress.h"
#include "VUDOScript.h"
#include "VUDOScriptBase.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

using namespace orvanetest;

namespace {

constexpr uint32_t kCmd = 0x650001;

bool StartProcess() {
  static const bool started = [] {
    if (!InitProcessEnv(3023, nullptr, false, 0, nullptr, false)) return false;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 246, 1), false);
    return VUDO_util::InitProgressTask(246) == 0;
  }();
  return started;
}

class ScriptImport : public OrvaneDbTest {
 protected:
  void SetUp() override {
    OrvaneDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(StartProcess());
    m_script.reset(NewOrvaneScriptIF());
    ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->Register(m_reg, m_script.get()));
    std::string text;
    for (int i = 0; i < 250; ++i) text += "[cfg-customer] customer_name=\"S" + std::to_string(i) + "\"\n";
    tolva_test::WriteFile(m_dir.File("s.txt"), text);
  }
  void TearDown() override {
    if (m_script) VUDO_script::ScriptManagerIF::Instance()->Unregister(m_reg, m_script.get());
    OrvaneDbTest::TearDown();
  }
  // Imports the script on a command task of mission `no`; cancelled first
  // when asked, as the client's cancel command does.
  int ImportOnTask(int32_t no, bool cancelled) {
    ZetoGnlTask task(nullptr, "import");
    ZetoCurrentTaskScope current(&task);
    VUDO_util::ClientMissionID mission;
    mission.m_lMissionID = no;
    VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
    mgr->RegisterMission(mission, &task);
    if (cancelled) mgr->CancelMission(mission);
    const int rc = VUDO_script::ScriptManagerIF::Instance()->ImportScript(m_dir.File("s.txt"));
    mgr->UnRegisterMission(&task);
    return rc;
  }
  std::unique_ptr<VUDO_script::ScriptRegeisterIF> m_script;
  VUDO_script::TScriptRegRecord m_reg{kCmd, 1, 0, "cfg-customer"};
};

TEST_P(ScriptImport, ProgressIsTheGaugesStepEveryHundredCommands) {
  ASSERT_EQ(0, ImportOnTask(1, false));
  // Commands 0, 100 and 200 of 250: 0 %, 40 % and 80 % read, shown as the
  // network-wide step of the gauge (0.3 * 0.7 of it).
  EXPECT_EQ(3u, Traced("[TEScriptCommonImport::SendProgressToClient]dprogress=").size());
  EXPECT_EQ(1u, Traced("[TEScriptCommonImport::SendProgressToClient]dprogress=0").size());
  EXPECT_EQ(1u, Traced("[TEScriptCommonImport::SendProgressToClient]dprogress=8").size());
  EXPECT_EQ(1u, Traced("[TEScriptCommonImport::SendProgressToClient]dprogress=16").size());
  // Commands without "custom_identity" are customers.
  EXPECT_EQ(250, Scalar("select count(*) from InventoryDB..tCustomer"));
}

TEST_P(ScriptImport, ACancelledMissionEndsTheImportBeforeItsFirstCommand) {
  EXPECT_EQ(static_cast<int>(VUDO_script::SCRIPT_ERR_CANCELED), ImportOnTask(2, true));
  EXPECT_TRUE(Traced("[TEScriptCommonImport::SendProgressToClient]dprogress=").empty());
  EXPECT_EQ(0, Scalar("select count(*) from InventoryDB..tCustomer"));
}

ORVANE_BOTH_BACKENDS(ScriptImport);

}  // namespace
