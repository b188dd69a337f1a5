// The authorisation store on both back ends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <set>

#include "CmdMSG.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "OrvaneTestEnv.h"
#include "StoreUtil.h"
#include "UtilTestTrace.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "asncustomer.h"
#include "qcustomer.h"

using orvanetest::OrvaneDbTest;

namespace {

// A table of the inventory database and its columns, one of them under the
// collation "orvane_unknown".
struct Unreadable {
  const char* table;
  const char* columns;
};

class AuthStore : public OrvaneDbTest {
 protected:
  // From now on the statements that compare or sort the collated column of
  // the table fail. On SQLite the table is rebuilt, rows and all, with that
  // column under a collation only this connection knows: the server's
  // statements that compare the column are refused, its inserts and the
  // deletes that only test it for null still run. PostgreSQL ends the
  // transaction at its first failed statement, so the table is renamed away
  // there until Restore.
  void FailReads(const Unreadable& t) {
    const std::string name = t.table;
    if (GetParam() == "postgresql") {
      Sql("alter table InventoryDB.." + name + " rename to " + name + "_away");
      return;
    }
    const std::string file =
        tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "InventoryDB").sqliteFile;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(file.c_str(), &db)) << file;
    sqlite3_busy_timeout(db, 30000);
    auto compare = [](void*, int na, const void* a, int nb, const void* b) {
      int c = std::memcmp(a, b, static_cast<size_t>(std::min(na, nb)));
      return c != 0 ? c : na - nb;
    };
    ASSERT_EQ(SQLITE_OK, sqlite3_create_collation(db, "orvane_unknown", SQLITE_UTF8, nullptr, compare));
    const std::string sql = "alter table " + name + " rename to " + name + "_away; create table " + name + " (" +
                            t.columns + "); insert into " + name + " select * from " + name + "_away; drop table " +
                            name + "_away";
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    std::string why = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(SQLITE_OK, rc) << why;
  }
  // The table's rows can be counted again.
  void Restore(const Unreadable& t) {
    const std::string name = t.table;
    if (GetParam() == "postgresql") Sql("alter table InventoryDB.." + name + "_away rename to " + name);
  }
};

const Unreadable kUserPairs = {"tCustomerAndNmsUser",
                               "cCustomerID int collate orvane_unknown, iUserID int not null, iProcID int, "
                               "iProcHandle int"};
const Unreadable kGroupPairs = {"tCustomerAndNmsUserGroup",
                                "cCustomerID int not null collate orvane_unknown, iUserGroupID int not null"};
const Unreadable kAutoFlags = {"tCustomerIsAutoAuthorize",
                               "iUserID int not null collate orvane_unknown, isAutoAuthorize int not null"};

// The lines traced that are `text` and nothing else.
size_t TracedExactly(const std::string& text) {
  const std::vector<std::string> all = utiltest::HostTraced().All();
  return static_cast<size_t>(std::count(all.begin(), all.end(), text));
}

// A count taken on the thread's connection at the moment the store traces a
// line holding `text`: it sees what the store's transaction holds then (-1:
// the count failed, as it does in a PostgreSQL transaction that a failed
// statement has broken).
struct Watch {
  std::string text;
  std::string query;
  int64_t seen = -2;  // -2: the line did not come
};
Watch& Watched() {
  static Watch w;
  return w;
}
void WatchingObserver(const std::string& line) {
  utiltest::HostTraced().Add(line);
  Watch& w = Watched();
  if (w.text.empty() || line.find(w.text) == std::string::npos) return;
  w.text.clear();
  dao::CSqlSession s;
  dao::CExecResult r;
  w.seen = -1;
  if (s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, w.query, dao::no_param, r).IsOK() && r.FetchNextRow()) {
    int64_t n = -1;
    r >> n;
    w.seen = n;
  }
}

std::vector<int> Ints(const qcustomer::QAsnCustomerIDList& l) {
  std::vector<int> v;
  for (auto it = l.begin(); it != l.end(); ++it) v.push_back(static_cast<int>(*it));
  return v;
}

}  // namespace

TEST_P(AuthStore, PairsGoInBatchesAndAFailingBatchRollsBackTheFirst) {
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(7);
  for (int c = 1; c <= 1001; ++c) req.customerList.Append()->Set(c);
  {
    qcustomer::QAsnCustomerAuthorizeRpt rpt;
    ASSERT_EQ(TNCustomerMgr::InsertCustomerAndUser(req, rpt), 0);
    EXPECT_EQ(rpt.customerIDList.Count(), 1001u);
    EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where iUserID = 7"), 1001);
  }
  // A pair stored with a process id does not count as stored: it is
  // written again, in the second batch, which collides with it.
  Sql("delete from InventoryDB..tCustomerAndNmsUser");
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID, iProcID, iProcHandle) "
      "values (1001, 7, 3023, 1)");
  // The second batch (customer 1001 alone) collides with a unique index.
  Sql(GetParam() == "postgresql"
          ? "create unique index ux_pair on inventorydb.tcustomerandnmsuser (cCustomerID, iUserID)"
          : "create unique index inventorydb.ux_pair on tcustomerandnmsuser (cCustomerID, iUserID)");
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  EXPECT_NE(TNCustomerMgr::InsertCustomerAndUser(req, rpt), 0);
  EXPECT_EQ(rpt.customerIDList.Count(), 1000u);  // the first batch was reported before the failure
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 1);
  EXPECT_FALSE(Traced("orvane [IMPLEMENT ERROR][BatchInsertCustomerAndUser__WrapSql]execute fail, errCode(").empty());
  EXPECT_FALSE(Traced("orvane [IMPLEMENT ERROR][InsertCustomerAndUserWrap] failed: ").empty());
}

// The batch step writes what is pending only when 1000 pairs are pending
// or the walk of the customer list is at its last element or past it.
TEST_P(AuthStore, ABatchIsWrittenWhenFullOrAtTheEndOfTheList) {
  asncustomer::AsnCustomerIDList list;
  for (int c : {1, 2, 3}) list.Append()->Set(c);
  struct Case {
    const char* what;
    int position;  // the walk's current element; -1: past the last
    size_t pending;
    bool written;
  };
  const std::vector<Case> cases = {
      {"first element, one pending", 0, 1, false},     {"middle element, 999 pending", 1, 999, false},
      {"middle element, 1000 pending", 1, 1000, true}, {"last element, one pending", 2, 1, true},
      {"past the last, two pending", -1, 2, true},     {"past the last, none pending", -1, 0, false},
  };
  int user = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++user;
    if (c.position < 0) {
      list.SetCurrToLast();
      list.GoNext();
    } else {
      list.SetCurrElmt(static_cast<unsigned long>(c.position));
    }
    std::vector<int> customers, users;
    for (size_t i = 0; i < c.pending; ++i) {
      customers.push_back(static_cast<int>(i) + 1);
      users.push_back(user);
    }
    qcustomer::QAsnCustomerAuthorizeRpt rpt;
    dao::CSqlSession s;
    ASSERT_TRUE(s.BeginTransaction().IsOK());
    EXPECT_EQ(TNCustomerMgr::BatchInsertCustomerAndUser(s, list, customers, users, rpt), 0);
    ASSERT_TRUE(s.Commit().IsOK());
    const size_t stored = c.written ? c.pending : 0;
    EXPECT_EQ(rpt.customerIDList.Count(), stored);
    EXPECT_EQ(customers.size(), c.pending - stored);
    EXPECT_EQ(users.size(), c.pending - stored);
    EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where iUserID = " + std::to_string(user)),
              static_cast<int64_t>(stored));
  }
}

// Without user groups the group authorisation and its withdrawal write
// nothing and answer 0, and leave the caller's transaction to commit.
TEST_P(AuthStore, NoUserGroupsLeaveTheCallersTransactionAlone) {
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(5);
  for (int c : {1, 2}) req.customerList.Append()->Set(c);
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (1, 40)");
  dao::CSqlSession outer;
  ASSERT_TRUE(outer.BeginTransaction().IsOK());
  ASSERT_EQ(TNCustomerMgr::InsertUserInfo(1, 5), 0);
  qcustomer::QAsnCustomerAuthorizeRpt added, removed;
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerAndUserGroup(req, removed), 0);
  EXPECT_EQ(TNCustomerMgr::InsertCustomerAndUserGroup(req, added), 0);
  EXPECT_EQ(removed.customerIDList.Count(), 0u);
  EXPECT_EQ(added.customerIDList.Count(), 0u);
  EXPECT_TRUE(outer.Commit().IsOK());
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 1);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 1);
}

TEST_P(AuthStore, LastCustomersAlreadyAuthorisedStillWriteTheNewOnes) {
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values (3, 8)");
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(8);
  for (int c : {1, 2, 3}) req.customerList.Append()->Set(c);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  ASSERT_EQ(TNCustomerMgr::InsertCustomerAndUser(req, rpt), 0);
  EXPECT_EQ(Ints(rpt.customerIDList), (std::vector<int>{1, 2}));
  std::list<int> ids;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerIDByUser(ids, 8), 0);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_TRUE(TNCustomerMgr::isCustomerAndUserExist(2, 8));
  EXPECT_FALSE(TNCustomerMgr::isCustomerAndUserExist(4, 8));
  EXPECT_TRUE(TNCustomerMgr::isCustomerAndUserExist(8));

  // Withdrawing reports every customer of the user once.
  qcustomer::QAsnCustomerAuthorizeRpt del;
  ASSERT_EQ(TNCustomerMgr::DeleteCustomerAndUser(req, del), 0);
  EXPECT_EQ(del.customerIDList.Count(), 3u);
  EXPECT_FALSE(TNCustomerMgr::isCustomerAndUserExist(8));
}

TEST_P(AuthStore, UserGroupsAutoFlagsAndRegistrations) {
  asncustomer::AsnCustomerAuthorizeReq req;
  for (int c : {1, 2}) req.customerList.Append()->Set(c);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  // Without user groups nothing is written.
  EXPECT_EQ(TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 0);
  for (int g : {40, 40}) req.userGroupList->Append()->customerId = g;
  EXPECT_EQ(TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 2);
  std::list<int> g = {99};
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerIDByUsergroup(g, 40), 0);
  EXPECT_EQ(g, (std::list<int>{1, 2}));  // emptied first

  req.userList.Append()->Set(5);
  *req.autoAuthorize = 1;
  EXPECT_EQ(TNCustomerMgr::InsertisAutoAuthorizeAndUser(req), 0);
  EXPECT_EQ(TNCustomerMgr::InsertisAutoAuthorizeAndUser(req), 0);
  std::list<int> autos;
  EXPECT_EQ(TNCustomerMgr::GetAllUserIsAutoAuthorize(autos), 0);
  EXPECT_EQ(autos, (std::list<int>{5}));

  CmdMSG msg;
  msg.m_usSrcProcId = 3003;
  msg.m_usSrcHandle = 2;
  ZetoGnlTask task(nullptr, "ZetoGnlTask");
  task.SetCurrMsg(&msg);
  std::list<int> done;
  EXPECT_EQ(TNCustomerMgr::CheckUserAuthorize(2, {1}, &task, done), static_cast<int>(ORVANE_ERR_BAD_ACTION));
  EXPECT_EQ(TNCustomerMgr::CheckUserAuthorize(0, {11, 12}, &task, done), 0);
  EXPECT_EQ(done, (std::list<int>{11, 12}));
  EXPECT_EQ(TNCustomerMgr::InsertUserInfo(11, nullptr), static_cast<int>(ORVANE_ERR_NO_MESSAGE));
  std::list<strCustomAndUser> rows;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerAndUser(rows), 0);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.front().iProcID, 3003);
  EXPECT_EQ(rows.front().iProcHandle, 2);
  done.clear();
  EXPECT_EQ(TNCustomerMgr::CheckUserAuthorize(1, {11}, &task, done), 0);
  task.SetCurrMsg(nullptr);  // the message is the test's
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 1);

  qcustomer::QAsnCustomerAuthorizeRpt wd;
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerAndUserGroup(req, wd), 0);
  std::vector<int> withdrawn = Ints(wd.customerIDList);
  std::sort(withdrawn.begin(), withdrawn.end());
  EXPECT_EQ(withdrawn, (std::vector<int>{1, 2}));
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 0);
}

TEST_P(AuthStore, CleanUpsAndWhoSeesWhat) {
  for (auto [c, u] : std::vector<std::pair<int, int>>{{1, 5}, {2, 5}, {2, 6}, {3, 6}})
    ASSERT_EQ(TNCustomerMgr::InsertUserInfo(c, u), 0);
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (2, 40), (3, 41)");
  Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (5, 1), (6, 1)");
  Sql("insert into InventoryDB..tCustomer (cName) values ('x')");
  uint32_t admin = AddUser("root", true);
  std::list<int> seen;
  EXPECT_EQ(TNCustomerMgr::GetCustomerAuthorize(6, seen), 0);
  seen.sort();
  EXPECT_EQ(seen, (std::list<int>{2, 3}));
  seen.clear();
  EXPECT_EQ(TNCustomerMgr::GetCustomerAuthorize(static_cast<int>(admin), seen), 0);
  EXPECT_EQ(seen.size(), 1u);  // every stored customer

  qcustomer::QAsnDeleteCustomerRpt deleted;
  deleted.customerIDList.Append()->Set(2);
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer(deleted), 0);
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer(deleted), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 2);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 1);
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerAndNmsUserByUserId({5}), 0);
  EXPECT_EQ(TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId({41}), 0);
  EXPECT_EQ(TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId({6}), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 1);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 0);
  std::list<int> autos;
  EXPECT_EQ(TNCustomerMgr::GetAllUserIsAutoAuthorize(autos), 0);
  EXPECT_EQ(autos, (std::list<int>{5}));

  // One failing pair among three: the other two are written, the last
  // pair's code is answered.
  Sql(GetParam() == "postgresql"
          ? "create unique index ux_g on inventorydb.tcustomerandnmsusergroup (cCustomerID, iUserGroupID)"
          : "create unique index inventorydb.ux_g on tcustomerandnmsusergroup (cCustomerID, iUserGroupID)");
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (8, 50)");
  EXPECT_EQ(TNCustomerMgr::InsertCustomerUserGroup({{50, {7, 8, 9}}}), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup where iUserGroupID = 50"), 3);
  EXPECT_NE(TNCustomerMgr::InsertCustomerUserGroup({{50, {10, 11, 8}}}), 0);
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup where iUserGroupID = 50"), 5);
}

// A withdrawal whose report of the customers withdrawn cannot be read
// withdraws nothing, reports nothing and answers the read's failure.
TEST_P(AuthStore, AWithdrawalWhoseReportCannotBeReadWithdrawsNothing) {
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values (1, 8), (2, 8)");
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (1, 40), (2, 40)");
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(8);
  req.userGroupList->Append()->customerId = 40;
  for (int c : {1, 2}) req.customerList.Append()->Set(c);
  using Withdraw = std::function<int(qcustomer::QAsnCustomerAuthorizeRpt&)>;
  struct Case {
    const char* what;
    Unreadable table;
    Withdraw withdraw;
    const char* reader;
  };
  const std::vector<Case> cases = {
      {"users", kUserPairs,
       [&](qcustomer::QAsnCustomerAuthorizeRpt& r) { return TNCustomerMgr::DeleteCustomerAndUser(req, r); },
       "TNCustomerMgr::GetAllCustomerAndUser"},
      {"user groups", kGroupPairs,
       [&](qcustomer::QAsnCustomerAuthorizeRpt& r) { return TNCustomerMgr::DeleteCustomerAndUserGroup(req, r); },
       "TNCustomerMgr::GetAllCustomerAndUserGroup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailReads(c.table);
    if (HasFatalFailure()) return;
    qcustomer::QAsnCustomerAuthorizeRpt rpt;
    EXPECT_NE(c.withdraw(rpt), 0);
    EXPECT_EQ(rpt.customerIDList.Count(), 0u);
    EXPECT_EQ(rpt.userIDList.Count(), 0u);
    // The failed read's code is taken with the reading operation's name,
    // logged as a warning.
    EXPECT_LE(1u, TracedExactly(c.reader));
    Restore(c.table);
    EXPECT_EQ(Scalar(std::string("select count(*) from InventoryDB..") + c.table.table), 2);
  }
}

// A failed check for the rows already there counts as no row: the pair is
// written after the check's trace. (On PostgreSQL the table is away, so the
// write fails too and the authorisation rolls back.)
TEST_P(AuthStore, AFailedExistenceCheckCountsAsAbsent) {
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(5);
  req.userGroupList->Append()->customerId = 40;
  for (int c : {1, 2}) req.customerList.Append()->Set(c);
  *req.autoAuthorize = 1;
  struct Case {
    const char* what;
    Unreadable table;
    std::function<int()> authorise;
    const char* trace;
    int64_t rows;
  };
  const std::vector<Case> cases = {
      {"user groups", kGroupPairs,
       [&] {
         qcustomer::QAsnCustomerAuthorizeRpt rpt;
         return TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt);
       },
       "[isCustomerAndUserGroupExist]query usergroup 40 and custom 1 there is an error", 2},
      {"automatic authorisation", kAutoFlags, [&] { return TNCustomerMgr::InsertisAutoAuthorizeAndUser(req); },
       "[isCustomerAutoAuthorizeAndUserExist]query userid 5 and isAutoAuthorize 1 there is an error", 1},
  };
  const bool sqlite = GetParam() == "sqlite";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailReads(c.table);
    if (HasFatalFailure()) return;
    const int rc = c.authorise();
    EXPECT_EQ(sqlite, rc == 0) << rc;
    Restore(c.table);
    EXPECT_EQ(1u, Traced(c.trace).size());
    EXPECT_EQ(Scalar(std::string("select count(*) from InventoryDB..") + c.table.table), sqlite ? c.rows : 0);
  }
}

// The store's statements are handed to the function trace: the fixed reads
// with their texts, the others with their values.
TEST_P(AuthStore, StatementsGoToTheFunctionTrace) {
  const int level = ZetoHostLogGetLevel();
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  std::list<int> ids;
  EXPECT_EQ(TNCustomerMgr::GetAllUserIsAutoAuthorize(ids), 0);
  std::list<strCustomAndUser> rows;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerAndUser(rows), 0);
  std::map<int, std::list<int>> byUser, byGroup;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerAndUser(byUser), 0);
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerAndUserGroup(byGroup), 0);
  EXPECT_TRUE(TNCustomerMgr::isCustomerAndUserExist(4711, 8) == false);
  for (const char* text :
       {"select distinct iUserID from tCustomerIsAutoAuthorize where isAutoAuthorize = 1",
        "select distinct cCustomerID,iUserID,iProcID,iProcHandle from tCustomerAndNmsUser",
        "select distinct iUserID, cCustomerID from tCustomerAndNmsUser order by iUserID",
        "select distinct iUserGroupID, cCustomerID from tCustomerAndNmsUserGroup order by iUserGroupID", "4711"})
    EXPECT_FALSE(Traced(text).empty()) << text;
  ZetoHostLogSetLevel(level);
}

// The request operations and the clean-ups begin and commit their
// transaction through TransactionOper, under its function trace guard.
TEST_P(AuthStore, TransactionsGoThroughTransactionOper) { ExpectEachTransactionGoesThroughTransactionOper(1); }

// Registering stops at the first user whose row cannot be written: the
// done list names the users before it. A user group listed twice is written
// once, the second time traced as there.
TEST_P(AuthStore, ARegistrationStopsAtItsFirstFailure) {
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "InventoryDB");
  std::string err;
  ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tCustomerAndNmsUser", "insert", "new.iUserID = 12", true, &err))
      << err;
  CmdMSG msg;
  msg.m_usSrcProcId = 3003;
  msg.m_usSrcHandle = 2;
  ZetoGnlTask task(nullptr, "ZetoGnlTask");
  task.SetCurrMsg(&msg);
  std::list<int> done;
  EXPECT_NE(TNCustomerMgr::CheckUserAuthorize(0, {11, 12, 13}, &task, done), 0);
  task.SetCurrMsg(nullptr);  // the message is the test's
  EXPECT_EQ(done, (std::list<int>{11}));
  EXPECT_FALSE(Traced("orvane [IMPLEMENT ERROR]A [InsertUserInfo]executeSql failed, errCode(").empty());
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser"), 1);

  asncustomer::AsnCustomerAuthorizeReq req;
  req.customerList.Append()->Set(1);
  for (int g : {40, 40}) req.userGroupList->Append()->customerId = g;
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  EXPECT_EQ(TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt), 0);
  EXPECT_EQ(Ints(rpt.customerIDList), (std::vector<int>{1}));
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUserGroup"), 1);
  EXPECT_EQ(Traced("[isCustomerAndUserGroupExist] usergroup 40 and custom 1 is exist").size(), 1u);
}

// Unregistering a client process removes its registration rows alone: the
// authorisation a command of that process wrote (a customer, with the
// process's id and handle) stays, and so do other processes' registrations.
TEST_P(AuthStore, AnUnregistrationKeepsTheAuthorisationsOfItsProcess) {
  CmdMSG msg;
  msg.m_usSrcProcId = 3003;
  msg.m_usSrcHandle = 2;
  ZetoGnlTask task(nullptr, "ZetoGnlTask");
  task.SetCurrMsg(&msg);
  std::list<int> done;
  ASSERT_EQ(TNCustomerMgr::CheckUserAuthorize(0, {11}, &task, done), 0);
  ASSERT_EQ(TNCustomerMgr::InsertUserInfo(7, 11, &msg), 0);  // the creator's row of customer 7
  Sql("insert into InventoryDB..tCustomerAndNmsUser (iUserID, iProcID, iProcHandle) values (11, 3003, 3)");
  done.clear();
  EXPECT_EQ(TNCustomerMgr::CheckUserAuthorize(1, {11}, &task, done), 0);
  task.SetCurrMsg(nullptr);  // the message is the test's
  EXPECT_EQ(done, (std::list<int>{11}));
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID is null"), 1);
  std::list<int> ids;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerIDByUser(ids, 11), 0);
  EXPECT_EQ(ids, (std::list<int>{7}));
}

// A process-registration row (no customer) is no authorisation: the reads
// of a user's customers do not take it for a customer. Withdrawing a user's
// authorisations removes every row of the user, its registrations too.
TEST_P(AuthStore, ARegistrationRowIsNoAuthorisationAndGoesWithTheWithdrawal) {
  Sql("insert into InventoryDB..tCustomerAndNmsUser (iUserID, iProcID, iProcHandle) values (11, 3003, 2)");
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values (1, 11)");
  Sql("insert into InventoryDB..tCustomerAndNmsUser (iUserID, iProcID, iProcHandle) values (12, 3003, 2)");
  std::list<int> ids;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerIDByUser(ids, 11), 0);
  EXPECT_EQ(ids, (std::list<int>{1}));
  std::set<int> idSet;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerIDByUser(idSet, 11), 0);
  EXPECT_EQ(idSet, (std::set<int>{1}));
  ids.clear();
  EXPECT_EQ(TNCustomerMgr::GetCustomerAuthorize(11, ids), 0);
  EXPECT_EQ(ids, (std::list<int>{1}));
  std::map<int, std::list<int>> byUser;
  EXPECT_EQ(TNCustomerMgr::GetAllCustomerAndUser(byUser), 0);
  EXPECT_EQ(byUser[11], (std::list<int>{1}));
  EXPECT_EQ(byUser.count(12), 0u);  // registered only: no customer

  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(11);
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  ASSERT_EQ(TNCustomerMgr::DeleteCustomerAndUser(req, rpt), 0);
  EXPECT_EQ(Ints(rpt.customerIDList), (std::vector<int>{1}));
  EXPECT_EQ(Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where iUserID = 11"), 0);
}

// A request operation or clean-up whose statement fails rolls its
// transaction back and then traces the failure: at the trace nothing of it
// is left. The failed statement's code is taken with the operation's name,
// logged as a warning.
TEST_P(AuthStore, AFailedWriteIsRolledBackBeforeItsTrace) {
  Sql("insert into InventoryDB..tCustomerAndNmsUser (cCustomerID, iUserID) values (1, 5), (2, 6)");
  Sql("insert into InventoryDB..tCustomerAndNmsUserGroup (cCustomerID, iUserGroupID) values (1, 40), (2, 41)");
  Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (5, 0), (6, 0)");
  asncustomer::AsnCustomerAuthorizeReq req;
  for (int u : {5, 6}) req.userList.Append()->Set(u);
  for (int g : {40, 41}) req.userGroupList->Append()->customerId = g;
  req.customerList.Append()->Set(9);
  *req.autoAuthorize = 1;
  qcustomer::QAsnDeleteCustomerRpt deleted;
  for (int c : {1, 2}) deleted.customerIDList.Append()->Set(c);
  struct Case {
    const char* what;
    const char* table;
    const char* op;
    const char* when;  // the rows whose statement fails
    std::function<int()> run;
    const char* trace;  // the failure's trace
    const char* context;
    const char* query;  // at the trace: what the operation had changed, as before it
    int64_t before;
  };
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  const std::vector<Case> cases = {
      {"InsertCustomerAndUser", "tCustomerAndNmsUser", "insert", "new.iUserID = 6",
       [&] { return TNCustomerMgr::InsertCustomerAndUser(req, rpt); },
       "[BatchInsertCustomerAndUser__WrapSql]execute fail", "TNCustomerMgr::BatchInsertCustomerAndUser",
       "select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID = 9", 0},
      {"InsertCustomerAndUserGroup", "tCustomerAndNmsUserGroup", "insert", "new.iUserGroupID = 41",
       [&] { return TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt); },
       "[TNCustomerMgr::InsertCustomerAndUserGroup]execute fail", "TNCustomerMgr::InsertCustomerAndUserGroup",
       "select count(*) from InventoryDB..tCustomerAndNmsUserGroup where cCustomerID = 9", 0},
      {"InsertisAutoAuthorizeAndUser", "tCustomerIsAutoAuthorize", "insert", "new.iUserID = 6",
       [&] { return TNCustomerMgr::InsertisAutoAuthorizeAndUser(req); },
       "[TNCustomerMgr::InsertisAutoAuthorizeAndUser]execute fail", "TNCustomerMgr::InsertisAutoAuthorizeAndUser",
       "select count(*) from InventoryDB..tCustomerIsAutoAuthorize where isAutoAuthorize = 1", 0},
      {"DeleteCustomerAndUser", "tCustomerAndNmsUser", "delete", "old.iUserID = 6",
       [&] { return TNCustomerMgr::DeleteCustomerAndUser(req, rpt); },
       "[TNCustomerMgr::DeleteCustomerAndUser]1 execute del user(6) fail,error(",
       "TNCustomerMgr::DeleteCustomerAndUser",
       "select count(*) from InventoryDB..tCustomerAndNmsUser where iUserID = 5", 1},
      {"DeleteCustomerAndUserGroup", "tCustomerAndNmsUserGroup", "delete", "old.iUserGroupID = 41",
       [&] { return TNCustomerMgr::DeleteCustomerAndUserGroup(req, rpt); },
       "[TNCustomerMgr::DeleteCustomerAndUserGroup]1 execute del user(41) fail,error(",
       "TNCustomerMgr::DeleteCustomerAndUserGroup",
       "select count(*) from InventoryDB..tCustomerAndNmsUserGroup where iUserGroupID = 40", 1},
      {"DeleteAutoAuthorizeAndUser", "tCustomerIsAutoAuthorize", "delete", "old.iUserID = 6",
       [&] { return TNCustomerMgr::DeleteAutoAuthorizeAndUser(req); },
       "[TNCustomerMgr::DeleteAutoAuthorizeAndUser]1 execute del user(6) fail,error(",
       "TNCustomerMgr::DeleteAutoAuthorizeAndUser",
       "select count(*) from InventoryDB..tCustomerIsAutoAuthorize where iUserID = 5", 1},
      {"DeleteCustomerAndNmsUserByCustomer", "tCustomerAndNmsUser", "delete", "old.cCustomerID = 2",
       [&] { return TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer(deleted); },
       "[TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer]1 execute del customer(2) fail,error(",
       "TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer",
       "select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID = 1", 1},
      {"DeleteCustomerAndNmsUsergroupByCustomer", "tCustomerAndNmsUserGroup", "delete", "old.cCustomerID = 2",
       [&] { return TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer(deleted); },
       "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer]1 execute del customer(2) fail,error(",
       "TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer",
       "select count(*) from InventoryDB..tCustomerAndNmsUserGroup where cCustomerID = 1", 1},
      {"DeleteCustomerAndNmsUserByUserId", "tCustomerAndNmsUser", "delete", "old.iUserID = 6",
       [&] {
         return TNCustomerMgr::DeleteCustomerAndNmsUserByUserId({5, 6});
       },
       "[TNCustomerMgr::DeleteCustomerAndNmsUserByUserId]1 execute del iUserID(6) fail,error(",
       "TNCustomerMgr::DeleteCustomerAndNmsUserByUserId",
       "select count(*) from InventoryDB..tCustomerAndNmsUser where iUserID = 5", 1},
      {"DeleteCustomerAndNmsUsergroupByUserGroupId", "tCustomerAndNmsUserGroup", "delete", "old.iUserGroupID = 41",
       [&] {
         return TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId({40, 41});
       },
       "[TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId]1 execute del iUserGroupID(41) fail,error(",
       "TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId",
       "select count(*) from InventoryDB..tCustomerAndNmsUserGroup where iUserGroupID = 40", 1},
      {"DeleteAutoAuthorizeAndUserByUserId", "tCustomerIsAutoAuthorize", "delete", "old.iUserID = 6",
       [&] {
         return TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId({5, 6});
       },
       "[TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId]user(6) error(",
       "TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId",
       "select count(*) from InventoryDB..tCustomerIsAutoAuthorize where iUserID = 5", 1},
  };
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "InventoryDB");
  orvane_store::SetTraceObserver(WatchingObserver);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    ASSERT_TRUE(tolva_test::SetFailTrigger(target, c.table, c.op, c.when, true, &err)) << err;
    Watched() = Watch{c.trace, c.query};
    EXPECT_NE(c.run(), 0);
    EXPECT_EQ(Watched().seen, c.before);
    EXPECT_EQ(Scalar(c.query), c.before);
    EXPECT_LE(1u, TracedExactly(c.context));
    ASSERT_TRUE(tolva_test::SetFailTrigger(target, c.table, c.op, c.when, false, &err)) << err;
  }
}

// A begin or commit refused without a code of its own answers the data
// layer's failure of a statement, never 0; a refused one with a code answers
// that code. Both are traced.
TEST_P(AuthStore, ARefusedBeginOrCommitIsAFailure) {
  struct Case {
    const char* what;
    int status;
    int64_t code;  // 0: none
    bool begin;
    int answer;
  };
  const int statement = static_cast<int>(dao::DAO_ERR_STATEMENT);
  const std::vector<Case> cases = {
      {"begin refused without a code", 1, 0, true, statement},
      {"commit refused without a code", 1, 0, false, statement},
      {"begin refused with a code", 1, 77, true, 77},
      {"commit done", 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dao::CExecStatus st;
    if (c.code != 0) st.SetError(c.code, "refused");
    st.m_iStatus = c.status;
    utiltest::HostTraced().Clear();
    EXPECT_EQ(orvane_store::TransactionCode(st, c.begin), c.answer);
    const std::string line =
        "[TransactionOper]error. " + std::to_string(c.answer) + ", isBegin=" + std::to_string(c.begin ? 1 : 0);
    EXPECT_EQ(c.answer != 0, TracedExactly(line) != 0);
    EXPECT_EQ(c.answer != 0, !Traced("[TransactionOper]error. ").empty());
  }
}

TEST(AuthRecords, DescriptionsNameTheColumnsOfTheStatements) {
  struct Expect {
    const refl::CClassInfor& ci;
    const char* name;
    std::vector<std::string> members;
  };
  const std::vector<Expect> all = {{refl::CClassInfor::GetClassInforImpl<strCustomAndUser>(),
                                    "strCustomAndUser",
                                    {"iCustomID", "strCustomName", "iuserID", "iProcID", "iProcHandle"}},
                                   {refl::CClassInfor::GetClassInforImpl<TNCustomerGroupInfo>(),
                                    "TNCustomerGroupInfo",
                                    {"m_iGroupID", "m_strGroupName", "m_iParentID", "m_parentName", "m_iUserID"}}};
  for (const Expect& e : all) {
    EXPECT_STREQ(e.ci.GetName(), e.name);
    ASSERT_EQ(e.ci.GetAttribCount(), e.members.size());
    for (size_t i = 0; i < e.members.size(); ++i) {
      EXPECT_EQ(e.ci.GetAttrib(i).GetName(), e.members[i]);
      EXPECT_EQ(e.ci.GetAttrib(i).GetIndex(), -1);
    }
  }
  TNCustomerGroupInfo g;
  EXPECT_EQ(g.m_iGroupID, -1);
  EXPECT_EQ(g.m_iParentID, -1);
  EXPECT_EQ(g.m_iUserID, -1);
}

TEST(AuthRecords, OrderIgnoresTheHandle) {
  strCustomAndUser a, b, c;
  a.iCustomID = b.iCustomID = c.iCustomID = 1;
  a.iuserID = b.iuserID = c.iuserID = 2;
  b.iProcHandle = 9;
  c.iProcID = 5;
  std::set<strCustomAndUser> s = {a, b, c};
  EXPECT_EQ(s.size(), 2u);
}

ORVANE_BOTH_BACKENDS(AuthStore);
