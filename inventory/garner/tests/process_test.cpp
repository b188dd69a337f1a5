// The module in an inventory process of its own: tolva-launch with the test
// boot library over a private NATS server (JetStream) and the test database.
// The process initialises its reliable events on "InventoryDB" and takes the
// NM deletions that this test process, as the local NM module's process
// would, sends on "MCDB".
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "GarnerEvents.h"
#include "GarnerTestEnv.h"
#include "ReliableEventProxy.h"
#include "ZetoProcess.h"
#include "qinventorynm.h"

using namespace std::chrono_literals;
using VUDO_invda::INVDA_EVT_NM_DELETED;

namespace {

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 30000ms) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::string NMDeleted(int nm) {
  qinventorynm::QAsnDelNMRpt r;
  r.userID = 1;
  r.nmInfo->nmID = nm;
  r.nmInfo->name = "nm";
  std::string out;
  EXPECT_NE(0, AsnEncode(r, out));
  return out;
}

class GarnerProcess : public GarnerTest {
 protected:
  void SetUp() override {
    m_nats = std::make_unique<tolva_test::NatsServer>(m_natsDir.Path(), true);
    ASSERT_TRUE(m_nats->Start());
    g_garnerExtraDeploy = R"("nats": { "url": ")" + m_nats->Url() + R"(" }, "events": { "queueDir": ")" +
                          m_natsDir.File("queue") +
                          R"(" }, "processes": { "svc3023": { "events": { "deliverFrom": ["MCDB"] } } },)";
    GarnerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ZetoSetProcIdentity(111, 1, 0);  // the local NM module's process
  }
  void TearDown() override {
    StopInventory();
    VUDO_util::ReliableEventProxy::Instance()->stop();
    g_garnerExtraDeploy.clear();
    GarnerTest::TearDown();
  }

  bool StartInventory() {
    const std::string ready = m_dir.File("3023.ready");
    std::remove(ready.c_str());
    m_child = std::make_unique<tolva_test::ChildProcess>();
    if (!m_child->Start({tolva_test::BinaryPath("tolva-launch"), "--name", "svc3023", "svctestboot"},
                        {"APP_CONF_FILE=" + m_dir.File("deploy.json"), "APP_ROOT=" + m_dir.Path(), "SVCBOOT_PROC=3023",
                         "SVCBOOT_MODULES=garnerevtinit,garner", "SVCBOOT_TMS=1:2", "SVCBOOT_READY=" + ready,
                         "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir(),
                         // The same handle at every start, as under tolva-supervise: the process
                         // consumes its events under its number and handle.
                         "TOLVA_HANDLE_START=1"},
                        m_dir.File("3023.log")))
      return false;
    return WaitFor([&] { return tolva_test::FileExists(ready) || !m_child->Running(); }) &&
           tolva_test::FileExists(ready);
  }
  int StopInventory() {
    if (!m_child) return 0;
    m_child->Signal(SIGTERM);
    int rc = m_child->Wait(20000);
    if (rc < 0) m_child->Kill();
    m_child.reset();
    return rc;
  }
  std::string Logs() { return tolva_test::ReadFile(m_dir.File("3023.log")); }
  long NmRows(int nm) {
    return SiteCount("select count(*) from tbl_relation_siterack where iRackId = " + std::to_string(nm) +
                 " and iResType = 2");
  }

  tolva_test::TempDir m_natsDir;
  std::unique_ptr<tolva_test::NatsServer> m_nats;
  std::unique_ptr<tolva_test::ChildProcess> m_child;
};

TEST_P(GarnerProcess, NMDeletedOnMCDBByAnotherProcessRemovesThatNMsSiteRackRows) {
  Exec("create table InvTmp_7_1_3 (iDevId int)");  // left by an earlier run
  for (int nm : {4, 5, 6, 7})
    SiteExec("insert into tbl_relation_siterack values (1, 's', " + std::to_string(nm) + ", 'nm', 2)");
  SiteExec("insert into tbl_relation_siterack values (1, 's', 4, 'rack4', 1)");
  ASSERT_TRUE(StartInventory()) << Logs();
  bool exists = true;
  ASSERT_TRUE(m_session->IsTableExists("InvTmp_7_1_3", exists).IsOK());
  EXPECT_FALSE(exists) << "Init drops the engine tables of an earlier run";

  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  ASSERT_EQ(0, proxy->init("MCDB", {false, true}, nullptr, 1));
  ASSERT_EQ(0, proxy->Send(INVDA_EVT_NM_DELETED, NMDeleted(4)));
  EXPECT_TRUE(WaitFor([&] { return NmRows(4) == 0; })) << Logs();
  EXPECT_EQ(1, SiteCount("select count(*) from tbl_relation_siterack where iRackId = 4 and iResType = 1"))
      << "the rack of the same number stays";

  // An undecodable body: logged, nothing changed. Another event id is not
  // the module's: nothing changed either (its handler answers -1 to it).
  ASSERT_EQ(0, proxy->Send(INVDA_EVT_NM_DELETED, std::string("\x30\x03\x02", 3)));
  ASSERT_EQ(0, proxy->Send(0x1000c, NMDeleted(5)));
  ASSERT_EQ(0, proxy->Send(INVDA_EVT_NM_DELETED, NMDeleted(6)));
  EXPECT_TRUE(WaitFor([&] { return NmRows(6) == 0; })) << Logs();
  EXPECT_EQ(1, NmRows(5));
  EXPECT_EQ(1, NmRows(7));

  // Stop leaves the subscriptions: the process no longer takes the event; one
  // sent meanwhile is handled by the next start.
  EXPECT_EQ(0, StopInventory());
  EXPECT_NE(std::string::npos, Logs().find("event 0x1000b: body of 3 bytes is not a QAsnDelNMRpt")) << Logs();
  EXPECT_NE(std::string::npos, Logs().find("reliable event 0x1000b: no subscriber of module 1 left")) << Logs();
  ASSERT_EQ(0, proxy->Send(INVDA_EVT_NM_DELETED, NMDeleted(7)));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(1, NmRows(7));
  ASSERT_TRUE(StartInventory()) << Logs();
  EXPECT_TRUE(WaitFor([&] { return NmRows(7) == 0; })) << Logs();
  EXPECT_EQ(1, NmRows(5));
}

GARNER_BOTH_BACKENDS(GarnerProcess);

}  // namespace
