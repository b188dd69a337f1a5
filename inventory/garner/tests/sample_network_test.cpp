// The engines over the sample network, read through the host NE manager's views.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <mutex>
#include <set>

#include "GarnerSql.h"
#include "GarnerTestEnv.h"
#include "HostInvStore.h"
#include "InvRestAgent.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "InventoryVersionInfoDBEngineImpl.h"
#include "TESqlManager.h"
#include "TNInvViews.h"
#include "VUDOText.h"
#include "quillet.h"

using namespace VUDO_invda;

namespace {

// The stand-in topology service, serving the sample network.
struct Topology {
  tolva_test::ChildProcess sim;
  int port = tolva_test::FreePort();
  bool ok = false;
  Topology() {
    ok = sim.Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(port), "--network",
                    tolva_test::SourceDir() + "/package/etc/sample/sample-network.json"}) &&
         tolva_test::WaitForPort(port, 10000);
  }
};

class GarnerSample : public GarnerTest {
 protected:
  void SetUp() override {
    GarnerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(0, ns_hostinv::EnsureTables());
    long nes = 0;
    std::string error;
    ASSERT_EQ(
        0, ns_hostinv::LoadNetworkFile(tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", nes, error))
        << error;
    ASSERT_EQ(0, ns_invtdatalayer::RefreshInventoryViews());
  }
  long Rows(CInventoryDbEngine& e) {
    dao::CExecResult r;
    EXPECT_EQ(0u, e.GetData(r, CQueryCondition()));
    long n = 0;
    do
      while (r.FetchNextRow()) ++n;
    while (r.NextResultSet());
    return n;
  }
};

TEST_P(GarnerSample, EveryKindCopiesTheRowsTheUserMayReadAndNoMore) {
  long ne1 = Count("select min(neID) from InventoryDB..tbl_HostNE");
  long ne2 = Count("select min(neID) from InventoryDB..tbl_HostBoard where subSlotID > 0");
  ASSERT_EQ(0, m_store->AddDevice(5, static_cast<uint32_t>(ne1)));
  ASSERT_EQ(0, m_store->AddDevice(5, static_cast<uint32_t>(ne2)));
  const std::string mine = " where neID in (" + std::to_string(ne1) + "," + std::to_string(ne2) + ")";
  struct Case {
    int32_t kind;
    std::vector<std::string> key;
    std::string all, managed;
  } cases[] = {
      {INV_RES_NE,
       {"iDevId"},
       "select count(*) from InventoryDB..tbl_HostNE",
       "select count(*) from InventoryDB..tbl_HostNE" + mine},
      {INV_RES_SHELF,
       {"iDevId", "iShelfNo"},
       "select count(*) from (select distinct neID, shelfID from InventoryDB..tbl_HostBoard) s",
       "select count(*) from (select distinct neID, shelfID from InventoryDB..tbl_HostBoard" + mine + ") s"},
      {INV_RES_BOARD,
       {"iDevId", "iShelfNo", "iSlotNo"},
       "select count(*) from InventoryDB..tbl_HostBoard where subSlotID < 0",
       "select count(*) from InventoryDB..tbl_HostBoard" + mine + " and subSlotID < 0"},
      {INV_RES_SUBBOARD,
       {"iDevId", "iShelfNo", "iSlotNo", "iSubSlotNo"},
       "select count(*) from InventoryDB..tbl_HostBoard where subSlotID > 0",
       "select count(*) from InventoryDB..tbl_HostBoard" + mine + " and subSlotID > 0"},
      {INV_RES_PORT,
       {"iDevId", "iShelfNo", "iSlotNo", "iSubSlotNo", "iPortNo"},
       "select count(*) from InventoryDB..tbl_HostPort",
       "select count(*) from InventoryDB..tbl_HostPort" + mine},
  };
  for (const Case& c : cases) {
    for (uint64_t user : {1u, 5u}) {
      std::unique_ptr<CInventoryDbEngine> e(CInventoryDbEngineFactory::Instance()->CreateDbEngine(
          user, c.kind, *m_session, INV::SlideViewID(INV::ClientHandle(21, 0, 0), c.kind)));
      ASSERT_EQ(0u, e->WriteTempTable(CQueryCondition(), c.key, {}, 1)) << c.kind << "/" << user;
      long expect = Count(user == 1 ? c.all : c.managed);
      EXPECT_GT(expect, 0) << c.kind << "/" << user;
      EXPECT_EQ(expect, Rows(*e)) << "kind " << c.kind << ", user " << user;
      EXPECT_EQ(0u, e->DropTempTable());
    }
  }
}

// Each view is copied by the statement of its kind and case: neither join
// for the administrator, the devices of the user otherwise, the NE filter
// for anyone who gives one. With the switch off the copy runs its text.
TEST_P(GarnerSample, EachCopyRunsTheStatementOfItsKindAndJoins) {
  long ne1 = Count("select min(neID) from InventoryDB..tbl_HostNE");
  long ne2 = Count("select min(neID) from InventoryDB..tbl_HostBoard where subSlotID > 0");
  ASSERT_EQ(0, m_store->AddDevice(5, static_cast<uint32_t>(ne1)));
  ASSERT_EQ(0, m_store->AddDevice(5, static_cast<uint32_t>(ne2)));
  const std::list<int32_t> filter{static_cast<int32_t>(ne1), static_cast<int32_t>(ne2)};
  const std::string base = "VUDO_invda::CInventoryDbEngineImpl_DAO::WriteOneDBToTempTable__ExecSql";
  struct Case {
    int32_t kind;
    std::string id;
  } kinds[] = {
      {INV_RES_NE, base}, {INV_RES_SHELF, base + "_2"}, {INV_RES_BOARD, base + "_5"}, {INV_RES_SUBBOARD, base + "_5"}};
  struct Run {
    uint64_t user;
    std::list<int32_t> filter;
    int branch;
  } runs[] = {{1, {}, 0}, {5, {}, 1}, {1, filter, 2}, {5, filter, 2}};
  for (const Case& c : kinds) {
    for (const Run& r : runs) {
      std::mutex m;
      std::vector<std::pair<std::string, std::string>> seen;
      SetSqlObserver([&](const std::string& id, const std::string& t) {
        std::lock_guard<std::mutex> l(m);
        seen.emplace_back(id, t);
      });
      std::unique_ptr<CInventoryDbEngine> e(CInventoryDbEngineFactory::Instance()->CreateDbEngine(
          r.user, c.kind, *m_session, INV::SlideViewID(INV::ClientHandle(23, 0, 0), c.kind)));
      const uint64_t rc = e->WriteTempTable(CQueryCondition(), {}, r.filter, 1);
      SetSqlObserver(nullptr);
      ASSERT_EQ(0u, rc) << c.kind << "/" << r.user;
      EXPECT_GT(Rows(*e), 0) << c.kind << "/" << r.user;
      EXPECT_EQ(0u, e->DropTempTable());
      const std::string id = c.id + "__branch_" + std::to_string(r.branch);
      size_t named = 0, copies = 0;
      for (const auto& [i, t] : seen) {
        if (t.rfind("insert into " + e->GetTempTableName() + " select ", 0) != 0) continue;
        ++copies;
        for (const std::string& other : {base + "__", base + "_2__", base + "_4__", base + "_5__"})
          if (i.rfind(other, 0) == 0) {
            EXPECT_EQ(id, i) << c.kind << "/" << r.user;
            ++named;
          }
        // The manager join only without a filter, for a user who is not an
        // administrator; the filter join whenever there is a filter.
        EXPECT_EQ(r.branch == 1, t.find(".ID1") != std::string::npos) << t;
        EXPECT_EQ(r.branch == 2, t.find(".iNeFilterId") != std::string::npos) << t;
      }
      EXPECT_GT(copies, 0u) << c.kind << "/" << r.user;
      if (IsEnableXDAOCode())
        EXPECT_GT(named, 0u) << "ran " << id;
      else
        EXPECT_EQ(0u, named) << "the texts run without a statement id";
    }
  }
}

// A board engine whose column list asks lower() of the integer device id,
// which PostgreSQL has no lower() for.
class LowerIdBoardEngine : public CInventoryBoardDBEngine {
 public:
  using CInventoryBoardDBEngine::CInventoryBoardDBEngine;
  const char* GetFieldString() const override { return m_fields.c_str(); }
  std::string m_fields = "lower(iDevId)" + std::string(CInventoryBoardDBEngine::GetFieldString()).substr(6);
};

// A copy that fails while its text holds "lower(" runs once more without it,
// with the debug line of the new text; one that succeeds runs once.
TEST_P(GarnerSample, AFailedCopyIsRetriedWithoutLower) {
  CInventoryBoardDBEngine plain(1, *m_session, INV::SlideViewID(INV::ClientHandle(24, 0, 0), 1));
  ASSERT_EQ(0u, plain.WriteTempTable(CQueryCondition(), {}, {}, 1));
  const long rows = Rows(plain);
  ASSERT_GT(rows, 0);
  std::list<RegViewInfo> views;
  ASSERT_EQ(0u, plain.GetImpl()->_QueryResourceViewInfo(views, std::list<int32_t>{}, INV_RES_BOARD));
  ASSERT_FALSE(views.empty());
  EXPECT_EQ(0u, plain.DropTempTable());
  LowerIdBoardEngine e(1, *m_session, INV::SlideViewID(INV::ClientHandle(24, 0, 0), 2));
  GarnerLogCatch log;
  ASSERT_EQ(0u, e.WriteTempTable(CQueryCondition(), {}, {}, 1));
  // Counted in the table: reading it back would ask lower() again.
  EXPECT_EQ(rows, Count("select count(*) from " + e.GetTempTableName()))
      << "every view copied, by the first run or by its retry";
  const size_t first = log.LinesWith("CInventoryDbEngineImpl::_WriteOneDBToTempTable:insert into " +
                                     e.GetTempTableName() + " select lower(iDevId),");
  const size_t retried = log.LinesWith("CInventoryDbEngineImpl::_WriteOneDBToTempTable:insert into " +
                                       e.GetTempTableName() + " select (iDevId),");
  EXPECT_EQ(views.size(), first);
  EXPECT_EQ(GetParam() == "postgresql" ? views.size() : 0u, retried);
  EXPECT_EQ(0u, e.DropTempTable());
}

TEST_P(GarnerSample, ShelfEngineListsItsViewsAndReadsWithTexts) {
  CInventoryShelfDBEngine shelf(1, *m_session, INV::SlideViewID());
  std::list<RegViewInfo> views;
  ASSERT_EQ(0u, shelf.GetRegViews(views));
  ASSERT_EQ(1u, views.size());
  EXPECT_EQ("view_inv_subrack", views.front().m_viewName);
  dao::CExecResult r;
  ASSERT_EQ(0u, shelf.GetData(r, "iDevId,strDevName,iShelfNo,iShelfType,VW_PHY.strPhyRackNm", "", ""));
  long n = 0;
  while (r.FetchNextRow()) ++n;
  EXPECT_EQ(Count("select count(*) from (select distinct neID, shelfID from InventoryDB..tbl_HostBoard) s"), n);
}

TEST_P(GarnerSample, SubnetColumnsComeFromTheTopology) {
  static Topology topo;
  ASSERT_TRUE(topo.ok);
  NsInvRestAgent::InvEmfRestAgent::Instance().SetBaseURL("http://127.0.0.1:" + std::to_string(topo.port));
  CInventoryNEDBEngine ne(1, *m_session, INV::SlideViewID(INV::ClientHandle(30, 0, 0), 1));
  ASSERT_EQ(0u, ne.WriteTempTable(CQueryCondition(), {"iDevId"}, {}, 1));
  const std::string t = ne.GetTempTableName();
  const std::string join = " t join InventoryDB..tbl_HostNE n on n.neID = t.iDevId";
  long underOne = Count("select count(*) from InventoryDB..tbl_HostNE where oneID <> 0");
  EXPECT_GT(underOne, 0);
  EXPECT_EQ(underOne, Count("select count(*) from " + t + join +
                            " join InventoryDB..tbl_HostONE o on o.oneID = n.oneID where t.strSubNet = o.name and "
                            "t.strSubnetID = '102'"))
      << "NEs of a ONE take the ONE's node";
  EXPECT_EQ(Count("select count(*) from InventoryDB..tbl_HostNE") - underOne,
            Count("select count(*) from " + t + join + " where t.strSubNet = n.name and t.strSubnetID = '102'"))
      << "the other NEs take their own node";
  CInventoryShelfDBEngine shelf(1, *m_session, INV::SlideViewID(INV::ClientHandle(30, 0, 0), 1));
  ASSERT_EQ(0u, shelf.WriteTempTable(CQueryCondition(), {"iDevId", "iShelfNo"}, {}, 1));
  const std::string st = shelf.GetTempTableName();
  EXPECT_EQ(0, Count("select count(*) from " + st + " where strSubnet is null"));
  EXPECT_GT(Count("select count(*) from " + st +
                  " t join InventoryDB..tbl_HostONE o on o.oneID = t.iRelevantOneId "
                  "where t.strSubnet = o.name and t.strSubnetPath = '102'"),
            0)
      << "the ONE's node wins over the shelf's own";
  NsInvRestAgent::InvEmfRestAgent::Instance().SetBaseURL("");
}

TEST_P(GarnerSample, SerialNumbersOfShelvesInTheUsersTable) {
  CInventoryShelfDBEngine shelf(1, *m_session, INV::SlideViewID(INV::ClientHandle(31, 0, 0), 4));
  ASSERT_EQ(0u, shelf.WriteTempTable(CQueryCondition(), {"iDevId", "iShelfNo"}, {}, 1));
  const std::string t = shelf.GetTempTableName();
  const long ne = Count("select min(iDevId) from " + t);
  const long sh = Count("select min(iShelfNo) from " + t + " where iDevId = " + std::to_string(ne));
  Exec("update " + t + " set iPosShelfNo = 2 where iDevId = " + std::to_string(ne));
  const std::string where = " where strSeriNo = 'SN''1' and iDevId = " + std::to_string(ne);
  struct Case {
    int32_t pos;
    long rows;
  } cases[] = {{0, 0}, {3, 0}, {2, 1}, {-1, 1}};
  for (const Case& c : cases) {
    Exec("update " + t + " set strSeriNo = NULL");
    EXPECT_EQ(0, shelf.UpdateSeriNo(static_cast<int32_t>(ne), static_cast<int32_t>(sh), c.pos, "SN'1", *m_session))
        << c.pos;
    EXPECT_EQ(c.rows, Count("select count(*) from " + t + where)) << "position " << c.pos;
  }
  EXPECT_EQ(0u, shelf.DropTempTable());
  EXPECT_NE(0, shelf.UpdateSeriNo(static_cast<int32_t>(ne), static_cast<int32_t>(sh), -1, "x", *m_session))
      << "no table";
}

// The type and version lists over the type/version views the host NE
// manager registers, against the counts of the host tables.
TEST_P(GarnerSample, TypeAndVersionListsReadTheRegisteredViews) {
  auto rows = [](dao::CExecResult& r) {
    long n = 0;
    while (r.FetchNextRow()) ++n;
    return n;
  };
  const long ne1 = Count("select min(neID) from InventoryDB..tbl_HostPort");
  ASSERT_EQ(0, m_store->AddDevice(5, static_cast<uint32_t>(ne1)));
  CInventoryVersionInfoDBEngine admin(1, *m_session), user(5, *m_session);
  std::string none, mine;
  ASSERT_EQ(0u, user.CreateTempTable({static_cast<int>(ne1)}, mine));
  struct Case {
    const char* what;
    std::function<uint64_t(CInventoryVersionInfoDBEngine&, std::string&, dao::CExecResult&)> list;
    std::string all, managed;
  } cases[] = {
      {"NE types", [](auto& e, auto& f, auto& r) { return e.GetNETypeList(f, r, 0); },
       "select count(distinct neType) from InventoryDB..tbl_HostNE",
       "select count(distinct neType) from InventoryDB..tbl_HostNE where neID = " + std::to_string(ne1)},
      {"board types", [](auto& e, auto& f, auto& r) { return e.GetBoardTypeList(f, r); },
       "select count(distinct boardType) from InventoryDB..tbl_HostBoard where subSlotID < 0",
       "select count(distinct boardType) from InventoryDB..tbl_HostBoard where subSlotID < 0 and neID = " +
           std::to_string(ne1)},
      {"port types", [](auto& e, auto& f, auto& r) { return e.GetPortTypeList(0, f, r); },
       "select count(distinct portType) from InventoryDB..tbl_HostPort",
       "select count(distinct portType) from InventoryDB..tbl_HostPort where neID = " + std::to_string(ne1)},
      {"port types of the KLD database", [](auto& e, auto& f, auto& r) { return e.GetPortTypeList(1, f, r); },
       "select count(distinct portType) from InventoryDB..tbl_HostPort",
       "select count(distinct portType) from InventoryDB..tbl_HostPort where neID = " + std::to_string(ne1)},
  };
  for (const Case& c : cases) {
    dao::CExecResult a, u;
    ASSERT_EQ(0u, c.list(admin, none, a)) << c.what;
    EXPECT_EQ(Count(c.all), rows(a)) << c.what;
    EXPECT_GT(Count(c.all), 0) << c.what;
    ASSERT_EQ(0u, c.list(user, mine, u)) << c.what;
    EXPECT_EQ(Count(c.managed), rows(u)) << c.what;
  }
  dao::CExecResult versions;
  ASSERT_EQ(0u, admin.GetNETypeVersionList(none, versions));
  EXPECT_EQ(Count("select count(distinct typeName) from InventoryDB..tbl_HostNE"), rows(versions));
  const long portType = Count("select min(portType) from InventoryDB..tbl_HostPort");
  dao::CExecResult neTypes;
  ASSERT_EQ(0u, admin.GetPortVersionList(static_cast<int>(portType), neTypes));
  EXPECT_EQ(Count("select count(*) from (select distinct n.neType, n.typeName from InventoryDB..tbl_HostPort p join "
                  "InventoryDB..tbl_HostNE n on n.neID = p.neID where p.portType = " +
                  std::to_string(portType) + ") t"),
            rows(neTypes));
  EXPECT_EQ(Count("select count(distinct neType) from InventoryDB..tbl_HostNE"),
            Count("select count(*) from InventoryDB..vw_NEType"));
  EXPECT_EQ(Count("select count(distinct boardType) from InventoryDB..tbl_HostBoard"),
            Count("select count(*) from InventoryDB..vw_CPType_for_inv"));
  EXPECT_EQ(Count("select count(distinct portType) from InventoryDB..tbl_HostPort"),
            Count("select count(*) from KLDDB..view_inv_porttype"));
  user.DelTempTable(mine);
  // Registering again replaces the rows rather than adding to them.
  ASSERT_EQ(0, ns_invtdatalayer::RefreshInventoryViews());
  EXPECT_EQ(6, Count("select count(*) from InventoryDB..tbl_RegInvTypeVersionView"));
}

// The NE and board lists name each type once, as vw_NEType and
// vw_CPType_for_inv do, whatever the registered views call it.
TEST_P(GarnerSample, TypeListsTakeTheNamesOfTheTypeViews) {
  // A second name for an NE type the network has.
  const long neType = Count("select min(neType) from InventoryDB..tbl_HostNE");
  ns_hostinv::HostNE extra;
  extra.info.m_ulNeID = 0x3FFF01;
  extra.info.m_strName = "ADM-Extra";
  extra.info.m_usNeType = static_cast<unsigned short>(neType);
  extra.info.m_strText = "A";
  ASSERT_EQ(0, ns_hostinv::PutNE(extra));
  auto rows = [](dao::CExecResult& r, std::string* columns) {
    std::multiset<std::string> out;
    if (columns != nullptr)
      for (size_t i = 0; i < r.GetColumnCount(); ++i) {
        std::string name = r.GetColumnName(i);
        *columns += (i ? "," : "") + VUDO_util::StrToLower(name);
      }
    while (r.FetchNextRow()) out.insert(r.GetValue(0).AsText() + "|" + r.GetValue(1).AsText());
    return out;
  };
  auto query = [&](const std::string& sql) {
    dao::CExecResult r;
    EXPECT_TRUE(m_session->ExecSql_OnlyForFrame("GarnerSample", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK())
        << sql;
    return rows(r, nullptr);
  };
  const auto neTypes = query("select typeID, typeName from vw_NEType");
  ASSERT_EQ(1u, neTypes.count(std::to_string(neType) + "|A"));
  const auto boardTypes = query(
      "select typeID, typeName from vw_CPType_for_inv where typeID in (select boardType from "
      "InventoryDB..tbl_HostBoard where subSlotID < 0)");
  CInventoryVersionInfoDBEngine admin(1, *m_session);
  std::string none;
  for (int forPort : {0, 1, 7}) {
    dao::CExecResult r;
    ASSERT_EQ(0u, admin.GetNETypeList(none, r, forPort)) << forPort;
    std::string columns;
    EXPECT_EQ(neTypes, rows(r, &columns)) << "forPort " << forPort;
    EXPECT_EQ("idevtype,strdevtypename", columns) << "PostgreSQL names them in lower case";
  }
  dao::CExecResult boards;
  ASSERT_EQ(0u, admin.GetBoardTypeList(none, boards));
  std::string columns;
  EXPECT_EQ(boardTypes, rows(boards, &columns));
  EXPECT_EQ("typeid,typename", columns);
}

// The port tables of the KLD product database, read directly.
TEST_P(GarnerSample, PortTypesAndTheirNeTypesOfTheKldDatabase) {
  Plinth::TESqlManager mgr(m_session.get());
  const long portType = Count("select min(portType) from InventoryDB..tbl_HostPort");
  struct Case {
    std::string condition;
    long rows;
  } cases[] = {
      {"", Count("select count(distinct portType) from InventoryDB..tbl_HostPort")},
      {" where iPortServiceTypeID = " + std::to_string(portType), 1},
      {"iPortServiceTypeID < 0", 0},
  };
  for (Case& c : cases) {
    dao::CExecResult r;
    ASSERT_EQ(0u, GetPortTypeForKLD(mgr, c.condition, r)) << c.condition;
    long n = 0;
    while (r.FetchNextRow()) ++n;
    EXPECT_EQ(c.rows, n) << c.condition;
  }
  dao::CExecResult nes;
  ASSERT_EQ(0u, GetNeTypeByPortTypeForKLD(mgr, static_cast<int>(portType), nes));
  long n = 0;
  while (nes.FetchNextRow()) ++n;
  EXPECT_EQ(Count("select count(*) from (select distinct n.neType, n.typeName from InventoryDB..tbl_HostPort p join "
                  "InventoryDB..tbl_HostNE n on n.neID = p.neID where p.portType = " +
                  std::to_string(portType) + ") t"),
            n);
  EXPECT_GT(n, 0);
}

GARNER_BOTH_BACKENDS(GarnerSample);

}  // namespace
