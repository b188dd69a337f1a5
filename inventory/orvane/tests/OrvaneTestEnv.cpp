/*
 * Builds the database setting in which the store tests run, on the back end named by the test
 * parameter, and gives them helpers to fill and inspect it. SetUp goes from the deployment file
 * through the configuration and the database module to the tables, and taps the traces last. The
 * customer helper works through m_db, which SetUp must have filled, while raw statements and
 * counts go straight to the database. Observer, host trace and configuration are shared by the
 * whole process, so TearDown resets them for the next test.
 */
#include "OrvaneTestEnv.h"

#include <cstdlib>
#include <functional>
#include <list>
#include <mutex>

#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "StoreUtil.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "UtilTestDb.h"
#include "UtilTestTrace.h"
#include "ZetoSecStore.h"
#include "ZetoHostLog.h"
#include "asncustomer.h"
#include "qcustomer.h"
#include "udao.h"

namespace orvanetest {

// Each step relies on the ones before it, hence the fatal assertions: the first failure leaves
// SetUp, and GoogleTest then skips the test body but still runs TearDown. When the back end's
// service is missing, it returns before anything is loaded and m_db stays null.
void OrvaneDbTest::SetUp() {
  std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db", Extra());
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  // The SQLite files lie under this test's own m_dir, but the PostgreSQL server keeps its tables
  // from one test to the next. They are dropped here, as old rows would upset the counts; "if
  // exists" lets the very first run pass too.
  if (GetParam() == "postgresql") {
    std::string e;
    ASSERT_TRUE(tolva_test::PgTestExec(
        "create schema if not exists inventorydb; drop table if exists inventorydb.tcustomer, "
        "inventorydb.tidcounter, inventorydb.tcustomerandnmsuser, inventorydb.tcustomerandnmsusergroup, "
        "inventorydb.tcustomerisautoauthorize, inventorydb.tcustomergroup; create schema if not exists mcdb; "
        "drop table if exists mcdb.tbl_secuser, mcdb.tbl_secuserright, mcdb.tbl_secuserdevice",
        e))
        << e;
  }
  ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("patron", 0));
  uint64_t v = 0x2010101;
  // The cast gives null when the module hands out no such interface, which the next assertion
  // catches. The fixture only borrows the pointer and does not delete it.
  m_db = dynamic_cast<NMLDataBaseAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &v));
  ASSERT_NE(nullptr, m_db);
  dao::CSqlSession s;
  for (const char* stmt : {"PatronTablesDAO::Create__ExecSql", "OrvaneTablesDAO::Create__ExecSql"}) {
    dao::CExecStatus st = s.ExecAnySql(stmt, dao::no_param);
    ASSERT_TRUE(st.IsOK()) << stmt << ": " << st.GetErrMsg();
  }
  {
    // As the installation runs it: on the inventory database itself.
    dao::CSqlSession inv("InventoryDB");
    dao::CExecStatus st = inv.ExecAnySql("OrvaneTablesDAO::CreateIndexes__ExecSql", dao::no_param);
    ASSERT_TRUE(st.IsOK()) << "OrvaneTablesDAO::CreateIndexes__ExecSql: " << st.GetErrMsg();
  }
  utiltest::StartHostTrace();
  // The lambda captures nothing because TraceObserver is a plain function pointer. Set after the
  // tables exist, it does not pass on store traces from the steps above.
  orvane_store::SetTraceObserver([](const std::string& line) { utiltest::HostTraced().Add(line); });
}

// Also runs after a SetUp that stopped halfway. Without LoadDefaults the settings would go on
// naming paths in this test's m_dir.
void OrvaneDbTest::TearDown() {
  orvane_store::SetTraceObserver(nullptr);
  utiltest::StopHostTrace();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

// A failure ends only this helper, not the calling test; a caller that must not go on has to check
// HasFatalFailure itself.
void OrvaneDbTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

// Gives the first column of the first row. The value starts at -1, so a query without rows answers
// something no count can equal. The check is non-fatal because GoogleTest's ASSERT macros need a
// void function.
int64_t OrvaneDbTest::Scalar(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, sql, dao::no_param, r);
  EXPECT_TRUE(st.IsOK()) << sql << ": " << st.GetErrMsg();
  int64_t v = -1;
  if (r.FetchNextRow()) r >> v;
  return v;
}

std::vector<std::string> OrvaneDbTest::Traced(const std::string& text) { return utiltest::HostTraced().With(text); }

TNCustomerInfo OrvaneDbTest::Customer(const std::string& name) {
  TNCustomerInfo c;
  c.m_name = name;
  c.m_abbreviation = "ab";
  c.m_linkman = "lm";
  c.m_phone = "+49 (30) 123-4#*";
  c.m_email = "x@example.org";
  c.m_address = "street";
  c.m_memo = "memo";
  c.m_zipcode = "10115";
  c.m_linkManJob = "ops";
  c.m_vcn = 2;
  return c;
}

// The id is read back by name, so the names must be distinct. The result keeps their order and
// length: for {"a", "b"}, ids[1] belongs to "b".
std::vector<int> OrvaneDbTest::AddCustomers(const std::vector<std::string>& names, int vpn) {
  std::vector<int> ids;
  for (const std::string& n : names) {
    TNCustomerInfo c = Customer(n);
    c.m_iVpnID = vpn;
    EXPECT_EQ(0u, m_db->AddCustomer(c)) << n;
    TNCustomerInfo back;
    EXPECT_EQ(0u, m_db->GetCustomerByName(n, back)) << n;
    ids.push_back(back.m_customerId);
  }
  return ids;
}

// An administrator is a user given one right whose four values are all -1; GetCustomerAuthorize
// shows such a user every stored customer.
uint32_t OrvaneDbTest::AddUser(const std::string& name, bool admin) {
  uint32_t id = 0;
  EXPECT_EQ(0, ZetoGetSecStore().AddUser(name, id)) << name;
  if (admin) {
    EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, {-1, -1, -1, -1}));
  }
  return id;
}

void OrvaneDbTest::ExpectEachTransactionGoesThroughTransactionOper(int customer) {
  const int level = ZetoHostLogGetLevel();
  // The "enter TransactionOper (" lines counted below come from the function trace, which needs
  // this level. The old level is put back at the end, and the checks are non-fatal so that this
  // line is reached.
  ZetoHostLogSetLevel(ZETO_HLOG_TRACE);
  asncustomer::AsnCustomerAuthorizeReq req;
  req.userList.Append()->Set(5);
  req.customerList.Append()->Set(customer);
  // The field customerId carries the user group's id here.
  req.userGroupList->Append()->customerId = 40;
  qcustomer::QAsnCustomerAuthorizeRpt rpt;
  qcustomer::QAsnDeleteCustomerRpt deleted;
  deleted.customerIDList.Append()->Set(1);
  const std::list<int> users = {5};
  // The inserts come first, so the withdrawals find rows to remove. The later clean-ups by user id
  // may meet none, and must still answer 0 and run a transaction.
  const struct {
    const char* name;
    std::function<int()> run;
  } cases[] = {
      {"InsertCustomerAndUser", [&] { return TNCustomerMgr::InsertCustomerAndUser(req, rpt); }},
      {"InsertCustomerAndUserGroup", [&] { return TNCustomerMgr::InsertCustomerAndUserGroup(req, rpt); }},
      {"InsertisAutoAuthorizeAndUser", [&] { return TNCustomerMgr::InsertisAutoAuthorizeAndUser(req); }},
      {"DeleteCustomerAndUser", [&] { return TNCustomerMgr::DeleteCustomerAndUser(req, rpt); }},
      {"DeleteCustomerAndUserGroup", [&] { return TNCustomerMgr::DeleteCustomerAndUserGroup(req, rpt); }},
      {"DeleteAutoAuthorizeAndUser", [&] { return TNCustomerMgr::DeleteAutoAuthorizeAndUser(req); }},
      {"DeleteCustomerAndNmsUserByCustomer",
       [&] { return TNCustomerMgr::DeleteCustomerAndNmsUserByCustomer(deleted); }},
      {"DeleteCustomerAndNmsUsergroupByCustomer",
       [&] { return TNCustomerMgr::DeleteCustomerAndNmsUsergroupByCustomer(deleted); }},
      {"DeleteCustomerAndNmsUserByUserId", [&] { return TNCustomerMgr::DeleteCustomerAndNmsUserByUserId(users); }},
      {"DeleteCustomerAndNmsUsergroupByUserGroupId",
       [&] { return TNCustomerMgr::DeleteCustomerAndNmsUsergroupByUserGroupId(users); }},
      {"DeleteAutoAuthorizeAndUserByUserId", [&] { return TNCustomerMgr::DeleteAutoAuthorizeAndUserByUserId(users); }},
  };
  for (const auto& c : cases) {
    const size_t before = Traced("enter TransactionOper (").size();
    EXPECT_EQ(c.run(), 0) << c.name;
    // One entry for the begin and one for the commit: with 4 lines before the call, 6 are expected
    // after it.
    EXPECT_EQ(Traced("enter TransactionOper (").size(), before + 2) << c.name;
  }
  ZetoHostLogSetLevel(level);
}

}  // namespace orvanetest
