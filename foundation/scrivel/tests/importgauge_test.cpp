// The import gauge as the host's script manager feeds it: an interface run
// by ImportScript sees the import's progress through GetImportPercent and a
// cancel (by the manager or by the client of the command's mission) through
// IsImportCancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "VUDOProgress.h"
#include "VUDOScript.h"
#include "VUDOScriptBase.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

using namespace VUDO_script;

namespace {

constexpr uint32_t kCode = 0x770001;

// Reads every command of its code, noting the gauge's step and cancel before
// each; cancels the import itself before command `cancelAt` when asked.
class GaugeReader : public ScriptRegeisterIF {
 public:
  using ScriptRegeisterIF::ExportFunc;
  using ScriptRegeisterIF::ImportFunc;
  int GetScriptIFKind(unsigned long) override { return 1; }
  TESingleReturn ExportFunc(unsigned long, unsigned long, ScriptFile*) override { return {}; }
  TESingleReturn ImportFunc(unsigned long, unsigned long code, ScriptFile* f) override {
    TESingleReturn r;
    for (int n = 0; f->GetNextCmdCode() == code; ++n) {
      if (n == cancelAt) ScriptManagerIF::Instance()->CancelImport();
      double step = -1, net = -1;
      GetImportPercent(step, net);
      steps.push_back(step);
      nets.push_back(net);
      if (IsImportCancel()) {
        r.m_ulRetCode = SCRIPT_ERR_CANCELED;
        return r;
      }
      TScriptCmdRef c;
      f->ReadCmd(c);
    }
    return r;
  }
  int cancelAt = -1;
  std::vector<double> steps, nets;
};

class ImportGauge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(53, nullptr, true, 2, nullptr, false));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    app->TMInsertTaskMgr(new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1), false);
    ASSERT_EQ(0, VUDO_util::InitProgressTask(6));
  }
  void SetUp() override {
    ASSERT_EQ(0, ScriptManagerIF::Instance()->Register(m_reg, &m_reader));
    std::string text;
    for (int i = 0; i < 4; ++i) text += "[cfg-gauge] n=" + std::to_string(i) + "\n";
    tolva_test::WriteFile(m_dir.File("s.txt"), text);
  }
  void TearDown() override { ScriptManagerIF::Instance()->Unregister(m_reg, &m_reader); }
  // Imports the file on a command task whose client mission is `mission`.
  int ImportOnTask(const VUDO_util::ClientMissionID& mission, bool cancelFirst) {
    ZetoGnlTask task(nullptr, "import");
    ZetoCurrentTaskScope current(&task);
    VUDO_util::ProgressMgr* mgr = VUDO_util::ProgressMgr::Instance();
    mgr->RegisterMission(mission, &task);
    if (cancelFirst) mgr->CancelMission(mission);
    const int rc = ScriptManagerIF::Instance()->ImportScript(m_dir.File("s.txt"));
    mgr->UnRegisterMission(&task);
    return rc;
  }
  static VUDO_util::ClientMissionID Mission(int32_t no) {
    VUDO_util::ClientMissionID m;
    m.m_lMissionID = no;
    return m;
  }
  tolva_test::TempDir m_dir;
  GaugeReader m_reader;
  TScriptRegRecord m_reg{kCode, 1, 0, "cfg-gauge"};
};

TEST_F(ImportGauge, TheStepFollowsTheCommandsRead) {
  TESCGuageMgr::Instance()->SetStepPercent(STEP_NET, 90);  // left over from an earlier job
  ASSERT_EQ(0, ImportOnTask(Mission(1), false));
  // 0, 1, 2 and 3 of 4 commands read: 0 %, 25 %, 50 %, 75 % of the
  // network-wide step.
  ASSERT_EQ(4u, m_reader.steps.size());
  const double expected[] = {0, 25 * 0.21, 50 * 0.21, 75 * 0.21};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(expected[i], m_reader.steps[i], 1e-9) << i;
  for (double net : m_reader.nets) EXPECT_DOUBLE_EQ(9.0, net);
}

TEST_F(ImportGauge, TheManagersCancelIsSeenBetweenTwoCommands) {
  m_reader.cancelAt = 2;
  EXPECT_EQ(static_cast<int>(SCRIPT_ERR_CANCELED), ImportOnTask(Mission(2), false));
  EXPECT_EQ(3u, m_reader.steps.size()) << "commands 0 and 1 read, the import ends before command 2";
  EXPECT_FALSE(ScriptManagerIF::Instance()->IsCancel()) << "a cancel ends with its import";
}

TEST_F(ImportGauge, TheClientsCancelIsSeenByTheGaugeAndTheManager) {
  EXPECT_EQ(static_cast<int>(SCRIPT_ERR_CANCELED), ImportOnTask(Mission(3), true));
  EXPECT_EQ(1u, m_reader.steps.size()) << "nothing read";
  // The next import of another mission runs whole.
  m_reader.steps.clear();
  EXPECT_EQ(0, ImportOnTask(Mission(4), false));
  EXPECT_EQ(4u, m_reader.steps.size());
}

}  // namespace
