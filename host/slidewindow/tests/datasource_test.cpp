// The data-source manager (one source per view, locking handles, idle and
// count limits on an injected clock) and the row numbering of the index.
// Paging over a database is tested with the rack window of the inventory.
#include "DataSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
  for (int w = 1; w <= 4; ++w) {
    INV::CDataSourceSPTemplate<Source> h;
    ASSERT_EQ(0, mgr->GetDataSource(View(1, w), h, &MakeSource, nullptr));
    clock.Advance(std::chrono::seconds(1));
  }
  // Three per client: the least recently used one went.
  EXPECT_EQ(3u, mgr->Count());
  EXPECT_FALSE(mgr->HasDataSource(View(1, 1)));
  // Five in all, across clients.
  for (int c = 2; c <= 5; ++c) {
    INV::CDataSourceSPTemplate<Source> h;
    ASSERT_EQ(0, mgr->GetDataSource(View(c, 1), h, &MakeSource, nullptr));
    clock.Advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(5u, mgr->Count());
  EXPECT_TRUE(mgr->HasDataSource(View(5, 1)));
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
