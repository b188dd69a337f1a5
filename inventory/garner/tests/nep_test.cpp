// The parts of the engines that ask the NE proxy, against the
// management-centre stand-in over a private NATS server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GarnerSql.h"
#include "GarnerTestEnv.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "ManagerDevTempTableGuard.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"

using namespace VUDO_invda;

namespace {

// NEs 1..60 belong to manager 2010/1, NE 70 to 2020/1, NE 1000 (a DWDM NE)
// to 4025/2.
struct Centre {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess mc;
  bool ok = false;
  Centre() {
    if (!nats.Start()) return;
    std::string conf = nats.WriteDeployFile();
    std::string devices;
    for (int i = 1; i <= 60; ++i)
      devices +=
          R"({"devId": )" + std::to_string(i) + R"(, "neType": 1, "managers": [{"procId": 2010, "handle": 1}]},)";
    devices += R"({"devId": 70, "neType": 1, "managers": [{"procId": 2020, "handle": 1}]},)";
    devices += R"({"devId": 1000, "neType": 9, "managers": [{"procId": 4025, "handle": 2}]})";
    tolva_test::WriteFile(dir.File("tables.json"), R"({"devices": [)" + devices + "]}");
    if (!mc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "mc", "simmc"},
                  {"APP_CONF_FILE=" + conf, "SIMMC_TABLES=" + dir.File("tables.json"),
                   "SIMMC_READY=" + dir.File("mc.ready"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                  dir.File("mc.out")))
      return;
    for (int i = 0; i < 500 && !tolva_test::FileExists(dir.File("mc.ready")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!tolva_test::FileExists(dir.File("mc.ready"))) return;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return;
    if (!InitProcessEnv(3023, nullptr, false, 0, nullptr, true)) return;
    g_garnerExtraDeploy = R"("nats": { "url": ")" + nats.Url() + R"(" },)";
    ok = true;
  }
};

Centre& TheCentre() {
  static Centre c;
  return c;
}

class GarnerNep : public GarnerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheCentre().ok) << tolva_test::ReadFile(TheCentre().dir.File("mc.out"));
    GarnerTest::SetUp();
  }
  void Register(int kind, int proc, int handle, const std::string& view) {
    Exec("insert into InventoryDB..tbl_RegInventoryView values (" + std::to_string(kind) + ", " + std::to_string(proc) +
         ", " + std::to_string(handle) + ", 'InventoryDB', '" + view + "', 1, 1, 0)");
  }
};

TEST_P(GarnerNep, OneManagerRoadUpTo49NEs) {
  Exec("create table InventoryDB..view_inv_port (iDevId int)");
  Register(7, 2010, 1, "view_inv_port");
  Register(7, 2010, 1, "view_inv_accport");
  Register(7, 2010, 1, "view_not_there");
  Register(7, 2020, 1, "view_inv_port");
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(2, 0, 0), 1));
  struct Case {
    int nes;
    bool withOther;
    size_t views;
  } cases[] = {{49, false, 1}, {50, false, 3}, {2, true, 3}};
  for (const Case& c : cases) {
    std::list<int32_t> ids;
    for (int i = 1; i <= c.nes; ++i) ids.push_back(i);
    if (c.withOther) ids.push_back(70);
    std::list<RegViewInfo> views;
    ASSERT_EQ(0u, e.GetImpl()->_QueryResourceViewInfo(views, ids, 7)) << c.nes;
    EXPECT_EQ(c.views, views.size()) << c.nes << " NEs: one manager checks the views; more take every manager's";
    for (const auto& v : views) EXPECT_NE("view_inv_accport", v.m_viewName);
  }
}

TEST_P(GarnerNep, ShelfViewsOfTheOwnerOfOneNE) {
  Exec("create table InventoryDB..view_inv_subrack (iDevId int)");
  Register(4, 2010, 1, "view_inv_subrack");
  Register(4, 2010, 2, "view_other_handle");
  Register(4, 2020, 1, "view_other_manager");
  CInventoryShelfDBEngine e(1, *m_session, INV::SlideViewID());
  std::list<RegViewInfo> views;
  ASSERT_EQ(0u, e.GetOneRegViews(views, 5));
  ASSERT_EQ(1u, views.size());
  EXPECT_EQ("view_inv_subrack", views.front().m_viewName);
  EXPECT_NE(0u, e.GetOneRegViews(views, 999)) << "an NE the centre does not know";
}

TEST_P(GarnerNep, DwdmShelvesJoinTheDevicesOfTheirNE) {
  Exec("create table MCDB..vOneControlShelf (cDWDMNEID int, cShelfID int)");
  Exec(
      "insert into MCDB..vOneControlShelf values (1000, 1001); insert into MCDB..vOneControlShelf values (1000, 1000)");
  ASSERT_EQ(0, m_store->AddDevice(5, 1000));
  CManagerDevTempTableGuard g(5, *m_session, {});
  ASSERT_EQ(0, g.Result());
  EXPECT_EQ(2, Count("select count(*) from " + g.GetTableName()));
  EXPECT_EQ(1, Count("select count(*) from " + g.GetTableName() + " where ID1 = 1001"));
}

GARNER_BOTH_BACKENDS(GarnerNep);

}  // namespace
