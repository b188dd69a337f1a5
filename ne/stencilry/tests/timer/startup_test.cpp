// Start-up without the resource file and the start-up timer task on the
// injectable clock, in a process 3022 on the in-process transport, on both
// back ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DbTestEnv.h"
#include "DmfResChunnelParaDBOper.h"
#include "ModuleMgr.h"
#include "StencilryHandlers.h"
#include "StencilryModule.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace {

zeto::ManualClock* g_clock = nullptr;

struct Process {
  tolva_test::TempDir dir;
  bool ok = false;
  Process() {
    g_clock = new zeto::ManualClock();
    zeto::SetClock(g_clock);
    setenv("APP_ROOT", dir.File("empty-root").c_str(), 1);  // no resource file there
    if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) return;
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
    ok = tm->InitEnv() == 1 && ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) == 0;
  }
};

Process& TheProcess() {
  static Process p;
  return p;
}

bool WaitFor(const std::function<bool()>& f) {
  for (int i = 0; i < 500 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return f();
}

class StencilryStartUp : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheProcess().ok);
    const std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.File("db"));
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    ASSERT_EQ(0, stencilry::DmfResChunnelParaDBOper::CreateTables());
  }
  void TearDown() override { ZetoKeyStore::Instance().SetPath(""); }
  tolva_test::TempDir m_dir;
};

}  // namespace

TEST_P(StencilryStartUp, WithoutResourcesTheTimerFiresOnce) {
  auto* m = dynamic_cast<StencilryModule*>(ModuleMgr::Instance()->FindModule("stencilry"));
  ASSERT_NE(nullptr, m);
  ASSERT_EQ(0, m->Init()) << "a missing resource file does not stop the start";
  EXPECT_EQ(1, m->State());
  EXPECT_EQ(3, m->Start());
  EXPECT_EQ(3, m->State());
  // Object texts then lack their resource prefixes.
  EXPECT_EQ("", stencilry::MakeTemplateLogObject("abc"));

  STENCILRY::ResTimerTask* t = STENCILRY::GetResTimerTask();
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(5, t->ZetoGetTaskState());
  if (t->Fired() == 0) {  // the first back end's run: the timer has not come due
    g_clock->Advance(std::chrono::seconds(59));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(0, t->Fired());
    g_clock->Advance(std::chrono::seconds(1));
    EXPECT_TRUE(WaitFor([&] { return t->Fired() == 1; }));
  }
  g_clock->Advance(std::chrono::seconds(120));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1, t->Fired()) << "once only";
  EXPECT_EQ(5, t->ZetoGetTaskState());
  // Another timer id only sets the state again.
  EXPECT_EQ(0, t->ZetoTaskTimeInterval(t->TimerID() + 1000));
  EXPECT_EQ(1, t->Fired());

  // The largest template id cannot be read: Init fails.
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "drop table MCDB..tbl_TelnetTemplate", dao::no_param, r)
                  .IsOK());
  EXPECT_EQ(-1, m->Init());
  ASSERT_EQ(0, stencilry::DmfResChunnelParaDBOper::CreateTables());
}

INSTANTIATE_TEST_SUITE_P(Backends, StencilryStartUp, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
