// Engine statistics against both back ends: grouped counts over registered
// views and temporary tables, port counts per type, port rates and levels.
#include <gtest/gtest.h>

#include <mutex>

#include "GarnerSql.h"
#include "GarnerTestEnv.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "InventoryVersionInfoDBEngine.h"
#include "StatisticCondition.h"
#include "asninv_slidewindow.h"
#include "quillet.h"

using namespace VUDO_invda;

namespace {

class GarnerStats : public GarnerTest {
 protected:
  // A port view of `nes` NEs (from `first`) with `n` ports each of `type`.
  void PortView(const std::string& db, const std::string& name, int nes, int n, int type, int first = 1,
                const std::string& rate = "10G") {
    Exec("create table " + db + ".." + name + "_src (iDevId int, iPortNo int)");
    std::string ins;
    for (int ne = first; ne < first + nes; ++ne)
      for (int p = 1; p <= n; ++p)
        ins += "insert into " + db + ".." + name + "_src values (" + std::to_string(ne) + "," + std::to_string(p) + ");";
    Exec(ins);
    Exec("create view " + db + ".." + name +
         " as select iDevId, 1 as iDevType, 1 as iShelfNo, 1 as iSlotNo, 0 as iSubSlotNo, iPortNo, " +
         std::to_string(type) +
         " as iPortType, 'ne' as strDevName, 'p' as strPortName, 1 as iPortAdminStatus, '" + rate +
         "' as strPortRate, 'a' as strAlias, 'm' as strMemo, 'L' as strPortLevel, 0 as iPortDomainNo from " + db +
         ".." + name + "_src");
    Exec("insert into InventoryDB..tbl_RegInventoryView values (7, 2010, 1, '" + db + "', '" + name + "', 1, 1, 0)");
  }
};

TEST_P(GarnerStats, StatisticDataNeedsAGroupFieldAndAView) {
  asninv_slidewindow::AsnDmfCommonFilterConditionList l;
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID());
  EXPECT_EQ(0u, e.StatisticData(7, CStatisticCondition(l, std::vector<std::string>{"iPortType"})))
      << "nothing registered";
  PortView("InventoryDB", "view_inv_port", 1, 1, 1);
  EXPECT_EQ(INVDA_ERR_GENERAL, e.StatisticData(7, CStatisticCondition(l, std::vector<std::string>{"a b"})));
}

TEST_P(GarnerStats, TemporaryTableCountsPerGroupForTheGivenDevices) {
  PortView("InventoryDB", "view_inv_port", 3, 2, 1);
  PortView("InventoryDB", "view_inv_port2", 3, 1, 4, 1);
  asninv_slidewindow::AsnDmfCommonFilterConditionList l;
  auto* c = l.Append();
  c->strField = "iDevId";
  c->iOper = 2;
  *c->plstValue.Append()->Select_intVal() = 1;
  *c->plstValue.Append()->Select_intVal() = 3;
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(4, 0, 0), 1));
  dao::CExecResult rows;
  GarnerLogCatch log;
  ASSERT_EQ(0u, e.StatisticData(7, CStatisticCondition(l, std::vector<std::string>{"iPortType"}), rows));
  // The named statement's join is traced with its code.
  EXPECT_EQ(IsEnableXDAOCode() ? 1u : 0u, log.LinesWith("StatisticData__JoinSql: 0"));
  std::map<long, long> got;
  while (rows.FetchNextRow()) got[rows.GetValue(0).AsInt64()] = rows.GetValue(1).AsInt64();
  EXPECT_EQ((std::map<long, long>{{1, 4}, {4, 2}}), got);
  e.DropTempTable();
}

TEST_P(GarnerStats, PortCountsAddIntoTheMapWithProgressPerView) {
  PortView("InventoryDB", "view_inv_port", 2, 2, 5);
  PortView("InventoryDB", "view_inv_port2", 1, 3, 1, 5);
  PortView("InventoryDB", "view_inv_port3", 1, 1, 5, 9);
  std::vector<int> seen;
  SetStatisticProgressObserver([&](int p) { seen.push_back(p); });
  std::map<int32_t, int32_t> counts{{5, 2}};
  asninv_slidewindow::AsnDmfCommonFilterConditionList l;
  CInventoryPortDBEngine admin(1, *m_session, INV::SlideViewID());
  ASSERT_EQ(0u, admin._StatisticPortData(7, counts, CStatisticCondition(l, std::vector<std::string>{})));
  SetStatisticProgressObserver(nullptr);
  EXPECT_EQ((std::map<int32_t, int32_t>{{1, 3}, {5, 7}}), counts);
  EXPECT_EQ((std::vector<int>{10, 40, 70, 100}), seen);
  // A device condition narrows the count to those devices.
  auto* c = l.Append();
  c->strField = "iDevId";
  *c->plstValue.Append()->Select_intVal() = 2;
  std::map<int32_t, int32_t> one;
  ASSERT_EQ(0u, admin._StatisticPortData(7, one, CStatisticCondition(l, std::vector<std::string>{})));
  EXPECT_EQ((std::map<int32_t, int32_t>{{5, 2}}), one);
}

TEST_P(GarnerStats, PortRatesOfOtherProductLinesLeaveADashMark) {
  PortView("InventoryDB", "view_inv_port", 1, 2, 1, 1, "10G");
  PortView("PtnMgrDB", "view_inv_port", 1, 1, 1, 1, "1G");
  std::list<std::string> rates;
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID());
  ASSERT_EQ(0u, e.GetPortRateList(1, rates));
  EXPECT_EQ((std::list<std::string>{"10G", "--"}), rates);
  std::list<std::string> levels;
  ASSERT_EQ(0u, e.GetPortRateList(2, levels));
  EXPECT_EQ((std::list<std::string>{"L", "--"}), levels);
  EXPECT_NE(0u, e.GetPortRateList(3, levels));
}

TEST_P(GarnerStats, SiteCountsSumTheGroupedSelectsOfEveryView) {
  Exec("create table InventoryDB..site_a (iSiteId int, strCity varchar(16));"
       "insert into InventoryDB..site_a values (1, 'x'); insert into InventoryDB..site_a values (2, 'x');"
       "insert into InventoryDB..site_a values (3, 'y');"
       "create table InventoryDB..site_b (iSiteId int, strCity varchar(16));"
       "insert into InventoryDB..site_b values (4, 'x');"
       "insert into InventoryDB..tbl_RegInventoryView values (1, 2010, 1, 'InventoryDB', 'site_a', 0, 1, 0);"
       "insert into InventoryDB..tbl_RegInventoryView values (1, 2010, 1, 'InventoryDB', 'site_b', 0, 1, 0)");
  std::vector<std::string> texts;
  SetSqlObserver([&](const std::string&, const std::string& t) { texts.push_back(t); });
  asninv_slidewindow::AsnDmfCommonFilterConditionList l;
  CInventorySiteDBEngine site(1, *m_session, INV::SlideViewID());
  dao::CExecResult rows;
  uint64_t rc = site.StatisticData(1, CStatisticCondition(l, std::vector<std::string>{"strCity"}), rows);
  SetSqlObserver(nullptr);
  ASSERT_EQ(0u, rc) << ::testing::PrintToString(texts);
  std::map<std::string, long> got;
  while (rows.FetchNextRow()) got[rows.GetValue(0).AsText()] = rows.GetValue(1).AsInt64();
  EXPECT_EQ((std::map<std::string, long>{{"x", 3}, {"y", 1}}), got);
  dao::CExecResult two;
  ASSERT_EQ(0u, site.StatisticData(1, CStatisticCondition(l, std::vector<std::string>{"strCity", "iSiteId"}), two));
  long n = 0;
  while (two.FetchNextRow()) ++n;
  EXPECT_EQ(4, n) << "two group fields";
  bool unionAll = false;
  for (const auto& t : texts) unionAll = unionAll || t.find(" union all ") != std::string::npos;
  EXPECT_TRUE(unionAll);
}

TEST_P(GarnerStats, StatisticCountsOnlyTheDevicesOfTheIdTable) {
  PortView("InventoryDB", "view_inv_port", 3, 2, 1);
  asninv_slidewindow::AsnDmfCommonFilterConditionList none;
  CInventoryPortDBEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(7, 0, 0), 1));
  ASSERT_EQ(0u, e.AggregationData(none));
  CInventoryVersionInfoDBEngine ids(1, *m_session);
  std::string table;
  ASSERT_EQ(0u, ids.CreateTempTable({2, 3}, table));
  CStatisticCondition cond(none, std::vector<std::string>{"iPortType"});
  dao::CExecResult rows;
  e.Statistic(cond, table, &rows);
  ASSERT_TRUE(rows.FetchNextRow());
  EXPECT_EQ(4, rows.GetValue(1).AsInt64());
  dao::CExecResult refused;
  e.Statistic(cond, table + " b, InventoryDB..tbl_RegInventoryView", &refused);
  EXPECT_FALSE(refused.FetchNextRow());
  ids.DelTempTable(table);
  e.DropTempTable();
}

TEST_P(GarnerStats, PortMarkersUpdateTheTableAndAreStoredForTheUser) {
  PortView("InventoryDB", "view_inv_port", 1, 2, 1);
  asninv_slidewindow::AsnDmfCommonFilterConditionList none;
  Exec("insert into InventoryDB..tbl_PortUserMarker values (1, 1, 1, 1, 0, 1, 0, 'admin')");
  CInventoryPortDBEngine admin(1, *m_session, INV::SlideViewID(INV::ClientHandle(6, 0, 0), 1));
  ASSERT_EQ(0u, admin.AggregationData(none));
  const std::string t = admin.GetTempTableName();
  const std::string mark = "it's here", memo = "m2";
  EXPECT_EQ(0, admin.UpdateUsermark(1, 1, 1, 0, 1, nullptr, nullptr, 0)) << "branch 0: no text, no procedure";
  EXPECT_EQ(0, admin.UpdateUsermark(1, 1, 1, 0, 2, nullptr, &memo, 0));
  EXPECT_EQ(1, Count("select count(*) from " + t + " where iPortNo = 2 and strMemo = 'm2'"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_PortUserMarker")) << "a memo stores no marker";
  EXPECT_EQ(0, admin.UpdateUsermark(1, 1, 1, 0, 1, &mark, nullptr, 0));
  EXPECT_EQ(1, Count("select count(*) from " + t + " where iPortNo = 1 and strUserMarker = 'it''s here'"));
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_PortUserMarker where iUserID = 1 and strUserMarker = "
                     "'it''s here'"));
  EXPECT_EQ(0, admin.EraseUsermark(1, 1, 1, 0, 9, "NE")) << "only \"ne\" is the NE scope";
  EXPECT_EQ(1, Count("select count(*) from InventoryDB..tbl_PortUserMarker"));
  EXPECT_EQ(0, admin.EraseUsermark(1, 0, 0, 0, 0, "ne"));
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_PortUserMarker"));
  admin.DropTempTable();
  EXPECT_NE(0, admin.UpdateUsermark(1, 1, 1, 0, 1, &mark, nullptr, 0)) << "no table, nothing stored";
  EXPECT_EQ(0, Count("select count(*) from InventoryDB..tbl_PortUserMarker"));
}

GARNER_BOTH_BACKENDS(GarnerStats);

}  // namespace
