// Type and version lists and their filter tables on both back ends.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "GarnerTestEnv.h"
#include "InventoryDbEngine.h"
#include "InventoryVersionInfoDBEngineImpl.h"

using namespace VUDO_invda;

namespace {

class GarnerVersions : public GarnerTest {
 protected:
  void SetUp() override {
    GarnerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Two NE managers' NE views, registered for NEs and shelves: NE 1 and 2
    // of type 10, NE 3 of type 20 (one shelf each, of the NE's type).
    Exec("create table InventoryDB..ne_a (iDevId int, iDevType int, strDevTypeName varchar(32), strDevVersion "
         "varchar(32), iShelfType int, strShelfTypeName varchar(32));"
         "insert into InventoryDB..ne_a values (1, 10, 'T10', 'v1', 10, 'T10');"
         "insert into InventoryDB..ne_a values (2, 10, 'T10', 'v2', 10, 'T10');"
         "create table InventoryDB..ne_b (iDevId int, iDevType int, strDevTypeName varchar(32), strDevVersion "
         "varchar(32), iShelfType int, strShelfTypeName varchar(32));"
         "insert into InventoryDB..ne_b values (3, 20, 'T20', 'v1', 20, 'T20');"
         "insert into InventoryDB..tbl_RegInvTypeVersionView values (3, 'InventoryDB', 'ne_a');"
         "insert into InventoryDB..tbl_RegInvTypeVersionView values (3, 'InventoryDB', 'ne_b');"
         "insert into InventoryDB..tbl_RegInvTypeVersionView values (4, 'InventoryDB', 'ne_a');"
         "insert into InventoryDB..tbl_RegInvTypeVersionView values (4, 'InventoryDB', 'ne_b');"
         "create table KLDDB..porttypes (iDevTypeID int, strDevTypeName varchar(32), iPortServiceTypeID int, "
         "strPortServiceTypeName varchar(32), iDevId int);"
         "insert into KLDDB..porttypes values (10, 'T10', 5, 'eth', 1);"
         "insert into KLDDB..porttypes values (20, 'T20', 5, 'eth', 3);"
         "insert into KLDDB..porttypes values (20, 'T20', 6, 'sdh', 3);"
         "insert into InventoryDB..tbl_RegInvTypeVersionView values (7, 'KLDDB', 'porttypes')");
  }
  // The rows of a query on the inventory database.
  std::set<std::string> Query(const std::string& sql) {
    dao::CExecResult r;
    dao::CExecStatus st = m_session->ExecSql_OnlyForFrame("GarnerVersions", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
    EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
    return Rows(r);
  }
  static std::set<std::string> Rows(dao::CExecResult& r) {
    std::set<std::string> out;
    while (r.FetchNextRow()) {
      std::string row;
      for (size_t i = 0; i < r.GetColumnCount(); ++i) row += (i ? "|" : "") + r.GetValue(i).AsText();
      out.insert(row);
    }
    return out;
  }
};

TEST_P(GarnerVersions, FilterTablesHoldEachIdOnceAndDropOnlyWhatExists) {
  CInventoryVersionInfoDBEngine e(5, *m_session);
  std::string name;
  ASSERT_EQ(0u, e.CreateTempTable({5, 3, 5}, name));
  EXPECT_EQ(2, Count("select count(*) from " + name));
  EXPECT_EQ(1, Count("select count(*) from " + name + " where ID1 = 3"));
  EXPECT_EQ(0u, e.DelTempTable(name));
  EXPECT_NE(0u, e.DelTempTable(name)) << "Drop temp table failed";
  std::string quoted = "t'x; drop table InventoryDB..ne_a";
  EXPECT_NE(0u, e.DelTempTable(quoted));
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..ne_a"));
  EXPECT_EQ(INVDA_ERR_NO_IMPL, CInventoryVersionInfoDBEngine().DelTempTable(name));
}

TEST_P(GarnerVersions, TypeListsOfTheAdministratorIgnoreTheFilterAndUsersSeeTheirDevices) {
  CInventoryVersionInfoDBEngine admin(1, *m_session), user(5, *m_session);
  std::string filter;
  ASSERT_EQ(0u, user.CreateTempTable({3}, filter));
  dao::CExecResult r;
  ASSERT_EQ(0u, admin.GetShelfTypeList(filter, r));
  EXPECT_EQ((std::set<std::string>{"10|T10", "20|T20"}), Rows(r));
  dao::CExecResult u;
  ASSERT_EQ(0u, user.GetShelfTypeList(filter, u));
  EXPECT_EQ((std::set<std::string>{"20|T20"}), Rows(u));
  std::string none;
  dao::CExecResult refused;
  EXPECT_NE(0u, user.GetShelfTypeList(none, refused)) << "a user's list needs the table of his devices";
  dao::CExecResult ports;
  ASSERT_EQ(0u, admin.GetPortTypeList(1, none, ports));
  EXPECT_EQ((std::set<std::string>{"5|eth", "6|sdh"}), Rows(ports));
  dao::CExecResult subboards;
  ASSERT_EQ(0u, admin.GetSubBoardTypeList(none, subboards));
  EXPECT_TRUE(Rows(subboards).empty()) << "nothing registered";
  user.DelTempTable(filter);
}

TEST_P(GarnerVersions, VersionListsOptionallyByTypeAndNeTypesPerPortType) {
  CInventoryVersionInfoDBEngine e(5, *m_session);
  std::string none;
  dao::CExecResult all;
  ASSERT_EQ(0u, e.GetNETypeVersionList(none, all));
  EXPECT_EQ((std::set<std::string>{"v1", "v2"}), Rows(all));
  std::string types;
  ASSERT_EQ(0u, e.CreateTempTable({20}, types));
  dao::CExecResult t20;
  ASSERT_EQ(0u, e.GetNETypeVersionList(types, t20));
  EXPECT_EQ((std::set<std::string>{"v1"}), Rows(t20));
  e.DelTempTable(types);
  dao::CExecResult nes;
  ASSERT_EQ(0u, e.GetPortVersionList(5, nes));
  EXPECT_EQ((std::set<std::string>{"10|T10", "20|T20"}), Rows(nes));
}

// The fills the lists read: each empties its work table and copies the
// registered views' rows into it, a user's only those of his devices.
TEST_P(GarnerVersions, FillsCopyTheRegisteredViewsIntoTheWorkTables) {
  CInventoryVersionInfoDBEngineImpl admin(1, *m_session), user(5, *m_session);
  std::string mine, types, none;
  ASSERT_EQ(0u, user.CreateTempTable({3}, mine));
  ASSERT_EQ(0u, user.CreateTempTable({20}, types));
  const char* kTypes = "select iresourcetype, strresourcetypename from tbl_getresourcetypelist";
  const char* kVersions = "select strhardversion, fieldnamesoftver from tbl_getresourceverlist";
  struct Case {
    const char* what;
    std::function<uint64_t()> fill;
    const char* table;
    std::set<std::string> rows;
  } cases[] = {
      {"NE types, administrator (the filter is ignored)",
       [&] { return admin.GetTypeTmpTable(3, "iDevType", "strDevTypeName", mine, *m_session, 0); }, kTypes,
       {"10|T10", "20|T20"}},
      {"NE types of the user's devices",
       [&] { return user.GetTypeTmpTable(3, "iDevType", "strDevTypeName", mine, *m_session, 0); }, kTypes,
       {"20|T20"}},
      {"port types of KLDDB",
       [&] { return admin.GetTypeTmpTable(7, "iPortServiceTypeID", "strPortServiceTypeName", none, *m_session, 1); },
       kTypes, {"5|eth", "6|sdh"}},
      {"no view registered: emptied, code 0",
       [&] { return admin.GetTypeTmpTable(6, "iDaughercardType", "strDaughercardTypeName", none, *m_session, 0); },
       kTypes, {}},
      {"NE versions, no hardware version", [&] { return user.GetVersionTmpTable(3, "iDevType", "", "strDevVersion"); },
       kVersions, {"|v1", "|v2"}},
      {"NE versions of the types in the filter",
       [&] { return admin.GetVersionTmpTable(3, "iDevType", types, "strDevVersion"); }, kVersions, {"|v1"}},
      {"NE types with ports of service type 5", [&] { return admin.GetNETypeOfPortTmpTable(5); },
       "select iPortServiceTypeID, strPortServiceTypeName, iNeType, strNeType from tbl_portver",
       {"5|eth|10|T10", "5|eth|20|T20"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0u, c.fill()) << c.what;
    EXPECT_EQ(c.rows, Query(c.table)) << c.what;
  }
  std::string quoted = "t'x; drop table InventoryDB..ne_a";
  EXPECT_EQ(INVDA_ERR_GENERAL, user.GetTypeTmpTable(3, "iDevType", "strDevTypeName", quoted, *m_session, 0));
  EXPECT_EQ(INVDA_ERR_GENERAL, admin.GetVersionTmpTable(3, "iDevType", quoted, "strDevVersion"));
  EXPECT_EQ(2, Count("select count(*) from InventoryDB..ne_a"));
  user.DelTempTable(mine);
  user.DelTempTable(types);
}

// A registered view that cannot be read adds nothing; the others are listed.
TEST_P(GarnerVersions, AViewThatCannotBeReadIsLeftOutOfTheList) {
  Exec("insert into InventoryDB..tbl_RegInvTypeVersionView values (4, 'InventoryDB', 'gone')");
  CInventoryVersionInfoDBEngine admin(1, *m_session);
  std::string none;
  dao::CExecResult r;
  ASSERT_EQ(0u, admin.GetShelfTypeList(none, r));
  EXPECT_EQ((std::set<std::string>{"10|T10", "20|T20"}), Rows(r));
}

// A list on a connection opened before the database of a registered view
// was made (SQLite attaches a database only outside a transaction).
TEST_P(GarnerVersions, AConnectionOpenedBeforeAViewsDatabaseListsIt) {
  std::promise<void> opened, made;
  std::set<std::string> rows;
  uint64_t rc = 1;
  std::thread lister([&] {
    dao::CSqlSession session("InventoryDB");
    CInventoryVersionInfoDBEngine admin(1, session);
    std::string none;
    dao::CExecResult first;
    admin.GetSubBoardTypeList(none, first);  // the connection is open
    opened.set_value();
    made.get_future().wait();
    dao::CExecResult r;
    rc = admin.GetSubBoardTypeList(none, r);
    rows = Rows(r);
  });
  opened.get_future().wait();
  Exec("create table SubDB..sub_a (iDevId int, iDaughercardType int, strDaughercardTypeName varchar(32));"
       "insert into SubDB..sub_a values (1, 30, 'S30');"
       "insert into InventoryDB..tbl_RegInvTypeVersionView values (6, 'SubDB', 'sub_a')");
  made.set_value();
  lister.join();
  EXPECT_EQ(0u, rc);
  EXPECT_EQ((std::set<std::string>{"30|S30"}), rows);
}

// Two users listing at the same time, each on a session of his own, always
// get their own lists: the shared work table's delete, fill and read are one
// transaction.
TEST_P(GarnerVersions, ConcurrentListsOfTwoUsersDoNotMix) {
  std::string filter;
  {
    CInventoryVersionInfoDBEngine user(5, *m_session);
    ASSERT_EQ(0u, user.CreateTempTable({3}, filter));
  }
  std::atomic<int> wrong{0}, failed{0};
  auto run = [&](uint64_t userId, const std::set<std::string>& expected) {
    dao::CSqlSession session("InventoryDB");
    CInventoryVersionInfoDBEngine e(userId, session);
    std::string f = filter;
    for (int i = 0; i < 40; ++i) {
      dao::CExecResult r;
      if (e.GetShelfTypeList(f, r) != 0) {
        ++failed;
        continue;
      }
      if (Rows(r) != expected) ++wrong;
    }
  };
  std::thread admin(run, 1, std::set<std::string>{"10|T10", "20|T20"});
  std::thread user(run, 5, std::set<std::string>{"20|T20"});
  admin.join();
  user.join();
  EXPECT_EQ(0, failed.load());
  EXPECT_EQ(0, wrong.load());
  CInventoryVersionInfoDBEngine(5, *m_session).DelTempTable(filter);
}

GARNER_BOTH_BACKENDS(GarnerVersions);

}  // namespace
