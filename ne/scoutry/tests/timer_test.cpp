// The auto-create timer on the injectable clock: nothing runs before 5
// seconds, a run takes at most 20 serials, gateways first, and the next run
// comes 5 seconds after the previous one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NEDectDataMgr.h"
#include "ScoutryCreate.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryTestEnv.h"
#include "SysConfReader.h"
#include "ScoutryUtil.h"
#include "TENECreateTimer.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "VUDOScript.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoKeyStore.h"
#include "ZetoRes.h"
#include "ZetoSecStore.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace {

struct Creator : ScoutryCreateSender {
  std::mutex m;
  std::vector<std::vector<uint64_t>> requests;
  std::set<uint64_t> refused;  // answered with a failure
  int32_t Send(const ScoutryCreateReq& req, int, std::vector<ScoutryCreateRst>& rsp) override {
    std::vector<uint64_t> ids;
    for (const auto& e : req.neList) {
      ids.push_back(e.nePhyID);
      ScoutryCreateRst r;
      r.phyID = e.nePhyID;
      r.neID = 7000 + e.nePhyID;
      r.objName = e.neName;
      r.isSuccess = refused.count(e.nePhyID) == 0;
      r.hasRetCode = !r.isSuccess;
      r.retCode = r.isSuccess ? 0 : 0x42008138;
      rsp.push_back(r);
    }
    std::lock_guard<std::mutex> lock(m);
    requests.push_back(ids);
    return 0;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return requests.size();
  }
};

bool WaitFor(const std::function<bool()>& f) {
  for (int i = 0; i < 1000; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

// This program as process 3022 with task manager 1 (2 threads), once.
void StartProcessWithTaskMgr1() {
  static bool started = false;
  if (started) return;
  ASSERT_TRUE(InitProcessEnv(3022, nullptr, false, 0, nullptr, true));
  auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 2);
  ASSERT_EQ(1, tm->InitEnv());
  ASSERT_EQ(0, ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false));
  started = true;
}

std::mutex g_linesMutex;
std::vector<std::pair<int, std::string>> g_lines;

void KeepLine(int level, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  g_lines.emplace_back(level, text);
}

bool HasLine(int level, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  return std::find(g_lines.begin(), g_lines.end(), std::make_pair(level, text)) != g_lines.end();
}

// The module's start-up in this program: before task manager 1 exists (the
// first run), then with it (the suite runs before ScoutryTimer).
using ScoutryStartUp = scoutry_test::ScoutryDbTest;

TEST_P(ScoutryStartUp, ScriptSectionIsRegisteredBeforeTheTaskManagerCheckAndTheTimerRuns) {
  if (!Ready()) return;
  ModuleObject* m = ModuleMgr::Instance()->FindModule("scoutry");
  ASSERT_NE(nullptr, m);
  if (ZetoAppMgr::Instance()->FindTaskMgrByID(1) == nullptr) {
    SetScoutryLineObserver(&KeepLine);
    EXPECT_EQ(-1, m->Init());
    SetScoutryLineObserver(nullptr);
    EXPECT_TRUE(HasLine(3, "[scoutry::Init] FindTaskMgrByID null"));
    const std::string path = m_dir.File("export/cfg.txt");
    std::filesystem::create_directories(m_dir.File("export"));
    ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path));
    EXPECT_NE(std::string::npos, tolva_test::ReadFile(path).find("[cfg-scoutrypara] ")) << tolva_test::ReadFile(path);
  }
  ASSERT_NO_FATAL_FAILURE(StartProcessWithTaskMgr1());
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  struct ClockBack {
    ~ClockBack() { zeto::SetClock(nullptr); }
  } clockBack;
  ASSERT_EQ(0, m->Init());
  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(1);
  TENECreateTimer* timer = nullptr;
  for (uint32_t id = 1000; id < 65536 && timer == nullptr; ++id)
    timer = dynamic_cast<TENECreateTimer*>(tm->FindTaskByID(static_cast<uint16_t>(id)));
  ASSERT_NE(nullptr, timer) << "the auto-create timer is kept under an allocated task id";
  // The first start-up that makes the timer sees it run after 5 s and arm
  // itself again.
  static bool ran = false;
  if (!ran) {
    ran = true;
    const long first = timer->TimerId();
    EXPECT_GT(first, 0);
    clock.Advance(std::chrono::seconds(5));
    EXPECT_TRUE(WaitFor([&] { return timer->TimerId() != first; }));
  }
  // The module's timer would run beside the timer tests' own.
  timer->DelTaskTimeInterval(timer->TimerId());
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryStartUp, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

class ScoutryTimer : public scoutry_test::ScoutryDbTest {
 protected:
  static void SetUpTestSuite() { StartProcessWithTaskMgr1(); }
  void SetUp() override {
    ScoutryDbTest::SetUp();
    if (!Ready()) return;
    ScoutryNotifyMgr::instance().ResetNtfers();
    m_creator = std::make_shared<Creator>();
    SetScoutryCreateSender(m_creator);
    zeto::SetClock(&m_clock);
  }
  void TearDown() override {
    zeto::SetClock(nullptr);
    SetScoutryCreateSender(nullptr);
    scoutry_test::ClearCaches();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
  static inline uint16_t m_taskNo = 100;  // one static task per test
  // The data manager started with old-style auto-creation on, and the NEs
  // `first` to `last` behind gateway 1, each named "NE-<physical id>".
  static void StartWithNes(uint64_t first, uint64_t last) {
    NEDectDataMgr& m = NEDectDataMgr::instance();
    ASSERT_EQ(0, m.Init());
    TEUserPara p;
    p.mEnableOld = true;
    p.mPara.mCreate = true;
    ASSERT_EQ(0, m.SetUsrPara(p));
    for (uint64_t phy = first; phy <= last; ++phy) {
      TransNERecord r;
      r.mPhyID = phy;
      r.mName = "NE-" + std::to_string(phy);
      r.mGne.mGneID = 1;
      ASSERT_EQ(0, m.NewNE(r));
    }
  }
  zeto::ManualClock m_clock;
  std::shared_ptr<Creator> m_creator;
};

TEST_P(ScoutryTimer, RunsEveryFiveSecondsWithTwentySerials) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  // 25 NEs behind gateway 1, then the gateway.
  ASSERT_NO_FATAL_FAILURE(StartWithNes(2, 26));
  TransNERecord gw;
  gw.mPhyID = gw.mGne.mGneID = 1;
  ASSERT_EQ(0, m.NewNE(gw));

  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(1);
  auto* timer = new TENECreateTimer(tm);
  ASSERT_TRUE(tm->TMInsertStaticTask(timer, m_taskNo++));
  timer->Start();
  ASSERT_GT(timer->TimerId(), 0);
  const long first = timer->TimerId();
  m_clock.Advance(std::chrono::seconds(4));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(m_creator->Count(), 0u);
  m_clock.Advance(std::chrono::seconds(1));
  ASSERT_TRUE(WaitFor([&] { return m_creator->Count() == 2 && timer->TimerId() != first; }));
  {
    std::lock_guard<std::mutex> lock(m_creator->m);
    EXPECT_EQ(m_creator->requests[0], std::vector<uint64_t>{1});  // the gateway first
    EXPECT_EQ(m_creator->requests[1].size(), 19u);
  }
  EXPECT_EQ(TENECreateTimerBuf::instance().Size(), 6u);
  m_clock.Advance(std::chrono::seconds(5));
  ASSERT_TRUE(WaitFor([&] { return m_creator->Count() == 3; }));
  ASSERT_TRUE(WaitFor([&] { return TENECreateTimerBuf::instance().Size() == 0; }));
  std::list<TransNERecord> all;
  ASSERT_TRUE(WaitFor([&] {
    all.clear();
    m.FilterNE(TENEFilter{"", "", "", 0}, all);
    return all.empty();
  }));
  timer->DelTaskTimeInterval(timer->TimerId());
}

TEST_P(ScoutryTimer, CreationRunWritesTheSystemLogWithTheModuleTexts) {
  ZetoInitResMgr();
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute(
                   (tolva_test::SourceDir() + "/package/common/concordmgr/res/en_US/scoutry.res").c_str()));
  std::unique_ptr<ZetoSecStore> store = ZetoOpenMcdbSecStore();
  ZetoSetSecStore(store.get());
  ASSERT_NO_FATAL_FAILURE(StartWithNes(2, 4));
  m_creator->refused = {3};
  std::list<TENEUpdateInfo> out;
  CreateNEBatch(out, 20);
  ASSERT_EQ(3u, out.size());
  std::vector<ZetoSysLogRecord> sys;
  ASSERT_EQ(0, store->ReadSysLog(10, sys));
  std::vector<std::string> got;
  for (const ZetoSysLogRecord& r : sys)
    if (r.cmdName == "500003") got.push_back(r.objTypeName + "|" + std::to_string(r.result) + "|" + r.description);
  ASSERT_GE(got.size(), 2u);  // the run's two records are the newest
  EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()),
            (std::vector<std::string>{"NE auto-detection|1|NEs: NE-2,NE-4", "NE auto-detection|0|NEs: NE-3"}));
  ZetoSetSecStore(nullptr);
  ZetoResetResMgr();
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryTimer, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
