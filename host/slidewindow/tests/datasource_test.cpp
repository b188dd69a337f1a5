// The data-source manager (one source per view, locking handles, idle and
// count limits on an injected clock, limits from the deployment file, table
// drops outside its mutex) and the row numbering of the index.
// Paging over a database is tested with the rack window of the inventory.
#include "DataSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoClock.h"
#include "asninv_slidewindow.h"

namespace {

struct Row : INV::AbstractIndexRowObject {
  explicit Row(int k) : key(k) {}
  bool IsEqual(const INV::AbstractIndexRowObject* o) const override {
    auto* r = dynamic_cast<const Row*>(o);
    return r != nullptr && r->key == key;
  }
  int GetKeyCount() const override { return 1; }
  int GetKind() const override { return 0; }
  std::string GetKeyText() const override { return std::to_string(key); }
  void Refresh() override {}
  INV::AbstractIndexRowObject* Clone() const override { return new Row(key); }
  std::string GetDetailText() const override { return ""; }
  int key;
};

std::atomic<int> g_alive{0};

struct Source : INV::AbstractBufferIndexDataSource {
  Source() { ++g_alive; }
  ~Source() override {
    Release();
    --g_alive;
  }
  std::string GetDataSourceName() const override { return "Source"; }
  std::string GetQueryText() const override { return ""; }
  int TakeQueryUser(const asninv_slidewindow::AsnDmfSlideTableQueryReq*) override { return 0; }
  int GenerateIndexSQL(const asninv_slidewindow::AsnDmfQueryCommon*, std::string&) override { return 7; }
  int LoadIndexRows(dao::CExecResult&) override { return 0; }
  int GenerateTempTableSQL(const std::string&, std::string&) override { return 0; }
  int InsertIndexRowObjectToTempTable(dao::CSqlSession&, const std::string&,
                                      const std::vector<INV::AbstractIndexRowObject*>&) override {
    return 0;
  }
  int GenerateResultSetSQL(const std::string&, std::string&) override { return 0; }
  int ConvertResultRows(dao::CExecResult&, asninv_slidewindow::AsnDmfSlideTableResultSet&) override { return 0; }
};
struct Other : Source {};

INV::DataSource* MakeSource(void*) { return new Source(); }
INV::DataSource* MakeOther(void*) { return new Other(); }

INV::SlideViewID View(int session, int window) { return INV::SlideViewID(INV::ClientHandle(session, 3312, 1), window); }

// The limits the manager took from the deployment file when it was made,
// before any test ran.
size_t g_settingPerClient = 0, g_settingTotal = 0;
struct DeployedLimits : ::testing::Environment {
  tolva_test::TempDir dir;
  void SetUp() override {
    const std::string path = dir.File("tolva-deploy.json");
    tolva_test::WriteFile(path, R"({"slidewindow": {"maxWindowsPerClient": 7, "maxWindows": 0}})");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
    g_settingPerClient = INV::CDataSourceMgr::GetInstance()->GetWindowsPerClient();
    g_settingTotal = INV::CDataSourceMgr::GetInstance()->GetWindows();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
};
::testing::Environment* const g_deployed = ::testing::AddGlobalTestEnvironment(new DeployedLimits());

TEST(Settings, LimitsComeFromTheDeploymentFile) {
  EXPECT_EQ(7u, g_settingPerClient);
  EXPECT_EQ(INV::kDefaultWindows, g_settingTotal) << "0 is out of range: the default";
  EXPECT_EQ(32u, INV::kDefaultWindowsPerClient);
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    zeto::SetClock(&clock);
    mgr->Clear();
    mgr->SetLimits(std::chrono::seconds(600), 3, 5);
  }
  void TearDown() override {
    mgr->Clear();
    zeto::SetClock(nullptr);
    EXPECT_EQ(0, g_alive.load());
  }
  zeto::ManualClock clock;
  INV::CDataSourceMgr* mgr = INV::CDataSourceMgr::GetInstance();
};

TEST_F(Manager, OneSourcePerViewMadeByTheFirstCaller) {
  INV::CDataSourceSPTemplate<Source> a;
  ASSERT_EQ(0, mgr->GetDataSource(View(1, 1), a, &MakeSource, nullptr));
  Source* first = a.Get();
  ASSERT_NE(nullptr, first);
  a.Release();
  // The same key reuses it whatever the creator; another key gets its own.
  INV::CDataSourceSPTemplate<Source> b;
  ASSERT_EQ(0, mgr->GetDataSource(View(1, 1), b, &MakeOther, nullptr));
  EXPECT_EQ(first, b.Get());
  b.Release();
  INV::CDataSourceSPTemplate<Source> c;
  ASSERT_EQ(0, mgr->GetDataSource(View(1, 2), c, &MakeSource, nullptr));
  EXPECT_NE(first, c.Get());
  c.Release();
  // No creator and no source; a typed handle of another kind.
  INV::CDataSourceSP none;
  EXPECT_EQ(static_cast<int>(INV::SLDWND_ERR_NO_CREATOR), mgr->GetDataSourceAny(View(9, 9), none, nullptr, nullptr));
  INV::CDataSourceSPTemplate<Other> wrong;
  EXPECT_EQ(static_cast<int>(INV::SLDWND_ERR_WRONG_TYPE), mgr->GetDataSource(View(1, 1), wrong, &MakeOther, nullptr));
  EXPECT_FALSE(wrong.IsValid());
  EXPECT_EQ(2u, mgr->Count());
}

TEST_F(Manager, AHandleLocksItsSource) {
  INV::CDataSourceSPTemplate<Source> held;
  ASSERT_EQ(0, mgr->GetDataSource(View(1, 1), held, &MakeSource, nullptr));
  std::atomic<bool> got{false};
  std::thread t([&] {
    INV::CDataSourceSPTemplate<Source> other;
    mgr->GetDataSource(View(1, 1), other, &MakeSource, nullptr);
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load());
  held.Release();
  t.join();
  EXPECT_TRUE(got.load());
}

TEST_F(Manager, IdleWindowsAreReleased) {
  {
    INV::CDataSourceSPTemplate<Source> a, b;
    ASSERT_EQ(0, mgr->GetDataSource(View(1, 1), a, &MakeSource, nullptr));
    ASSERT_EQ(0, mgr->GetDataSource(View(2, 1), b, &MakeSource, nullptr));
  }
  clock.Advance(std::chrono::seconds(400));
  {
    INV::CDataSourceSPTemplate<Source> b;
    ASSERT_EQ(0, mgr->GetDataSource(View(2, 1), b, &MakeSource, nullptr));
  }
  clock.Advance(std::chrono::seconds(300));
  // View 1 was idle 700 s, view 2 300 s.
  EXPECT_EQ(1u, mgr->ReleaseIdle());
  EXPECT_FALSE(mgr->HasDataSource(View(1, 1)));
  EXPECT_TRUE(mgr->HasDataSource(View(2, 1)));
  // A held window is never released, however long it is held.
  INV::CDataSourceSPTemplate<Source> held;
  ASSERT_EQ(0, mgr->GetDataSource(View(2, 1), held, &MakeSource, nullptr));
  clock.Advance(std::chrono::hours(5));
  EXPECT_EQ(0u, mgr->ReleaseIdle());
  held.Release();
  EXPECT_EQ(0u, mgr->ReleaseIdle());
  clock.Advance(std::chrono::seconds(601));
  EXPECT_EQ(1u, mgr->ReleaseIdle());
  EXPECT_EQ(0u, mgr->Count());
}

TEST_F(Manager, AClientHoldsABoundedNumberOfWindows) {
  for (int w = 1; w <= 3; ++w) {
    INV::CDataSourceSPTemplate<Source> h;
    ASSERT_EQ(0, mgr->GetDataSource(View(1, w), h, &MakeSource, nullptr));
    clock.Advance(std::chrono::seconds(1));
  }
  // Three per client: a fourth is refused and nothing is made; the three
  // stay and are served.
  const int made = g_alive.load();
  for (int attempt = 0; attempt < 20; ++attempt) {
    INV::CDataSourceSPTemplate<Source> h;
    EXPECT_EQ(static_cast<int>(INV::SLDWND_ERR_TOO_MANY),
              mgr->GetDataSource(View(1, 4 + attempt), h, &MakeSource, nullptr));
    EXPECT_FALSE(h.IsValid());
  }
  EXPECT_EQ(made, g_alive.load());
  EXPECT_EQ(3u, mgr->Count());
  for (int w = 1; w <= 3; ++w) {
    INV::CDataSourceSPTemplate<Source> h;
    EXPECT_EQ(0, mgr->GetDataSource(View(1, w), h, &MakeSource, nullptr)) << w;
    clock.Advance(std::chrono::seconds(1));
  }
  // Five in all, across clients: the least recently used free one goes.
  for (int c = 2; c <= 4; ++c) {
    INV::CDataSourceSPTemplate<Source> h;
    ASSERT_EQ(0, mgr->GetDataSource(View(c, 1), h, &MakeSource, nullptr));
    clock.Advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(5u, mgr->Count());
  EXPECT_FALSE(mgr->HasDataSource(View(1, 1)));
  EXPECT_TRUE(mgr->HasDataSource(View(4, 1)));
  // With every window held, a new one is refused rather than made.
  std::vector<std::unique_ptr<INV::CDataSourceSPTemplate<Source>>> held;
  for (const INV::SlideViewID& v : {View(1, 2), View(1, 3), View(2, 1), View(3, 1), View(4, 1)}) {
    held.emplace_back(new INV::CDataSourceSPTemplate<Source>());
    ASSERT_EQ(0, mgr->GetDataSource(v, *held.back(), &MakeSource, nullptr));
  }
  INV::CDataSourceSPTemplate<Source> extra;
  EXPECT_EQ(static_cast<int>(INV::SLDWND_ERR_TOO_MANY), mgr->GetDataSource(View(5, 1), extra, &MakeSource, nullptr));
  EXPECT_EQ(5u, mgr->Count());
}

// A window whose table drop takes as long as the test wants.
std::promise<void>* g_dropping = nullptr;
std::shared_future<void>* g_dropMayEnd = nullptr;
struct SlowDrop : Source {
  ~SlowDrop() override {
    if (g_dropping != nullptr) g_dropping->set_value();
    if (g_dropMayEnd != nullptr) g_dropMayEnd->wait();
  }
};
INV::DataSource* MakeSlowDrop(void*) { return new SlowDrop(); }

TEST_F(Manager, ASlowDropHoldsUpNoOtherClient) {
  mgr->SetLimits(std::chrono::seconds(600), 3, 2);
  std::promise<void> dropping, mayEnd;
  std::shared_future<void> mayEndFuture = mayEnd.get_future().share();
  g_dropping = &dropping;
  g_dropMayEnd = &mayEndFuture;
  {
    INV::CDataSourceSPTemplate<Source> a, b;
    ASSERT_EQ(0, mgr->GetDataSource(View(1, 1), a, &MakeSlowDrop, nullptr));
    clock.Advance(std::chrono::seconds(1));
    ASSERT_EQ(0, mgr->GetDataSource(View(2, 1), b, &MakeSource, nullptr));
  }
  // A third client's window pushes out client 1's, whose drop then hangs.
  std::thread third([&] {
    INV::CDataSourceSPTemplate<Source> c;
    EXPECT_EQ(0, mgr->GetDataSource(View(3, 1), c, &MakeSource, nullptr));
  });
  dropping.get_future().wait();
  // Meanwhile client 2's window is served.
  std::future<int> served = std::async(std::launch::async, [&] {
    INV::CDataSourceSPTemplate<Source> b;
    const int rc = mgr->GetDataSource(View(2, 1), b, &MakeSource, nullptr);
    return rc == 0 && mgr->HasDataSource(View(3, 1)) ? 0 : -1;
  });
  // A hang guard only: on a drop under the manager's mutex this never ends.
  const bool ready = served.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(ready) << "client 2 waited for client 1's drop";
  mayEnd.set_value();
  third.join();
  if (ready) {
    EXPECT_EQ(0, served.get());
  }
  g_dropping = nullptr;
  g_dropMayEnd = nullptr;
}

TEST(Rows, NumbersArePositions) {
  Source s;
  for (int k = 10; k <= 15; ++k) s.AddRowObject(new Row(k), false);
  ASSERT_EQ(6u, s.GetRowCount());
  EXPECT_EQ(10, dynamic_cast<const Row*>(s.GetRow(1))->key);
  EXPECT_EQ(0, s.DeleteRowObjects({2, 5, 99}));
  ASSERT_EQ(4u, s.GetRowCount());
  std::vector<int> keys;
  for (int32_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(n, s.GetRow(n)->GetRowNumber());
    keys.push_back(dynamic_cast<const Row*>(s.GetRow(n))->key);
  }
  EXPECT_EQ((std::vector<int>{10, 12, 13, 15}), keys);
  s.AddRowObject(new Row(1), true);
  EXPECT_EQ(1, dynamic_cast<const Row*>(s.GetRow(1))->key);
  EXPECT_EQ(5, s.GetRow(5)->GetRowNumber());
  // A query whose index statement cannot be made answers that code.
  asninv_slidewindow::AsnDmfSlideTableQueryReq q;
  asninv_slidewindow::AsnDmfSlideTableQueryResp r;
  q.pQueryCommon->bInit = true;
  EXPECT_EQ(7, s.DoQuery(&q, &r));
  EXPECT_EQ(7, r.pResult->iResult.Value());
  EXPECT_EQ(static_cast<int>(INV::SLDWND_ERR_BAD_REQUEST), s.DoQuery(nullptr, &r));
}

}  // namespace
