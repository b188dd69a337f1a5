// The NE-deleted event end to end on both back ends: a report sent through
// the reliable event proxy (NATS JetStream) reaches the handler, which gives
// the detected record NE id 0 again in the table and the cache; a body that
// does not decode changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "DbTestEnv.h"
#include "NEDectDataMgr.h"
#include "NeDedetectEventHandle.h"
#include "ReliableEventProxy.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryTestEnv.h"
#include "ScoutryUtil.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "qinventoryne.h"
#include "udao.h"

namespace {

// Drives the handler through a real event path: SetUp starts a private NATS server for each test,
// loads a deployment that points at it, and initialises the event proxy. The test then stores
// records through the data manager, publishes events and polls until the cached NE id drops. Log
// lines caught by an observer show what the handler did with each event. The proxy, data manager
// and configuration are process-wide, so TearDown has to undo them for the next back end.
bool Saw(const std::string& part) { return scoutry_test::Lines().Has(part); }

// Polls up to 600 times at 50 ms, about 30 s, then checks once more after the last sleep.
template <class F>
bool WaitFor(F f) {
  for (int i = 0; i < 600; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return f();
}

// A missing record gives all ones rather than 0, so a wait for NE id 0 cannot be met by a record
// that has vanished.
uint64_t NeIdOf(uint64_t serial) {
  std::list<TransNERecord> got;
  NEDectDataMgr::instance().GetNEInfo({serial}, got);
  return got.empty() ? ~0ull : got.front().mNeId;
}

class ScoutryEvent : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    m_nats = std::make_unique<tolva_test::NatsServer>(m_dir.Path(), /*jetStream=*/true);
    ASSERT_TRUE(m_nats->Start());
    const std::string extra =
        "\"nats\": {\"url\": \"" + m_nats->Url() + "\"}, \"events\": {\"queueDir\": \"" + m_dir.File("queue") + "\"}";
    ZetoSetProcIdentity(3022, 1, 0);
    scoutry_test::LoadDeployment(m_dir, GetParam(), m_dir.File("keys/tolva.key"), extra);
    // A skip or fatal failure inside the helper only leaves the helper, so SetUp must stop here
    // itself. m_proxy is then still null, which TearDown checks.
    if (IsSkipped() || HasFatalFailure()) return;
    scoutry_test::EmptyTablesAndCaches({"tbl_scoutry_ne"});
    if (HasFatalFailure()) return;
    SetScoutryLineObserver(&scoutry_test::CatchLine);
    m_proxy = VUDO_util::ReliableEventProxy::Instance();
    ASSERT_EQ(m_proxy->init("MCDB", {false, true}, nullptr, 200), 0);
  }
  void TearDown() override {
    if (m_proxy != nullptr) {
      // m_handler dies with the fixture while the proxy lives on, so it is unsubscribed first.
      m_proxy->unsubscribe(&m_handler, SCOUTRY_EVT_NE_DELETED);
      m_proxy->stop();
    }
    SetScoutryLineObserver(nullptr);
    NEDectDataMgr::instance().Reset();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }

  // Declared first and so destroyed last: the server and the event queue keep their files in it.
  tolva_test::TempDir m_dir;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  VUDO_util::ReliableEventProxy* m_proxy = nullptr;
  CNeDedetectEventHandle m_handler;
};

TEST_P(ScoutryEvent, DeletedNeGetsItsRecordBackToUncreated) {
  NEDectDataMgr& m = NEDectDataMgr::instance();
  ASSERT_EQ(0, m.Init());
  TransNERecord a, b;
  a.mPhyID = a.mGne.mGneID = 1;
  b.mPhyID = 2;
  b.mGne.mGneID = 1;
  ASSERT_EQ(0, m.NewNE(a));
  ASSERT_EQ(0, m.NewNE(b));
  for (auto [phy, ne] : {std::pair<uint64_t, uint64_t>{1, 42}, {2, 43}}) {
    TENEUpdateInfo u;
    u.phyID = phy;
    u.neId = ne;
    ASSERT_EQ(0, m.UpdateNE(u));
  }
  ASSERT_EQ(0, m_handler.Subscribe());

  // Sent ahead of the good report, so the wait below also shows that a failed decode does not stop
  // later events.
  ASSERT_EQ(0, m_proxy->Send(SCOUTRY_EVT_NE_DELETED, std::string("\x30\x09\x02\x01", 4)));
  qinventoryne::QAsnDelNERpt rpt;
  rpt.userID = 1;
  rpt.neID = 42;
  ASSERT_EQ(0, m_proxy->Send(SCOUTRY_EVT_NE_DELETED, rpt));
  ASSERT_TRUE(WaitFor([&] { return NeIdOf(a.mSerial) == 0; }));
  EXPECT_TRUE(Saw("[CNeDedetectEventHandle::OnDelNE]receive a QAsnDelNERpt\n"));
  EXPECT_TRUE(Saw("[CNeDedetectEventHandle::OnDelNE] OnDelNE Decode failed!\n"));
  EXPECT_EQ(NeIdOf(b.mSerial), 43u);
  std::list<TransNERecord> stored;
  // Only b is expected: it still has NE id 43, while a is back at 0.
  ASSERT_EQ(0, m.FilterNE(TENEFilter{"", "", "", 1}, stored));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.front().mPhyID, 2u);
}

// Needs no proxy or database. All ones as an int is -1; the known event answers 0 even with a null
// body.
TEST(ScoutryEventCodes, AnEventWithoutAHandlerAnswersAllOnes) {
  CNeDedetectEventHandle h;
  EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), h.ProcessEvent(SCOUTRY_EVT_NE_DELETED + 1, 0, nullptr));
  EXPECT_EQ(0, h.ProcessEvent(SCOUTRY_EVT_NE_DELETED, 0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryEvent, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
