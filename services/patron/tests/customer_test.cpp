// Customer writes, reads, import, id allocation and temporary tables through
// the module's interface, on both back ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include "PatronTestEnv.h"
#include "ZetoProcess.h"
#include "udao.h"

using patrontest::Customer;
using patrontest::PatronDbTest;

namespace {
std::vector<std::string> Names(const std::list<TNCustomerInfo>& l) {
  std::vector<std::string> out;
  for (const auto& c : l) out.push_back(c.m_name);
  return out;
}
}  // namespace

class PatronCustomer : public PatronDbTest {};

TEST(PatronRecord, Defaults) {
  TNCustomerInfo c;
  EXPECT_EQ(0, c.m_customerId);
  EXPECT_TRUE(c.m_name.empty());
  EXPECT_EQ(-1, c.m_iVpnID);
  EXPECT_EQ(-1, c.m_iGroupID);
  EXPECT_EQ(-1, c.m_vcn);
}

TEST_P(PatronCustomer, AddReadUpdateDelete) {
  TNCustomerInfo in = Customer("O'Brien");
  in.m_groupName = "not stored";
  ASSERT_EQ(0u, m_db->AddCustomer(in));
  TNCustomerInfo out;
  out.m_groupName = "kept";
  ASSERT_EQ(0u, m_db->GetCustomerByName("O'Brien", out));
  EXPECT_GT(out.m_customerId, 0);
  EXPECT_EQ("O'Brien", out.m_name);
  EXPECT_EQ("lm O'Brien", out.m_linkman);
  EXPECT_EQ("O'", out.m_abbreviation);
  EXPECT_EQ(3, out.m_iVpnID);
  EXPECT_EQ(5, out.m_vcn);
  EXPECT_EQ("kept", out.m_groupName);
  const int32_t id = out.m_customerId;

  TNCustomerInfo untouched = Customer("x", 77);
  EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->GetCustomerByID(id + 1000, untouched));
  EXPECT_EQ("x", untouched.m_name);
  EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->GetCustomerByName("nobody", untouched));

  out.m_memo = "changed";
  out.m_iGroupID = 9;
  ASSERT_EQ(0u, m_db->UpdateCustomer(out));
  TNCustomerInfo again;
  ASSERT_EQ(0u, m_db->GetCustomerByID(id, again));
  EXPECT_EQ("changed", again.m_memo);
  EXPECT_EQ(9, again.m_iGroupID);
  EXPECT_EQ(0u, m_db->UpdateCustomer(Customer("ghost", id + 1000)));  // no row: still 0
  EXPECT_EQ(0u, m_db->DeleteCustomer(id + 1000));
  ASSERT_EQ(0u, m_db->DeleteCustomer(id));
  EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->GetCustomerByID(id, again));
}

TEST_P(PatronCustomer, BatchAndBulkReads) {
  EXPECT_EQ(0u, m_db->BatchAddCustomer({}));
  std::list<TNCustomerInfo> batch;
  for (int i = 0; i < 1000; ++i) batch.push_back(Customer("c" + std::to_string(1000 + i)));
  ASSERT_EQ(0u, m_db->BatchAddCustomer(batch));
  std::list<TNCustomerInfo> all{Customer("stale")};
  ASSERT_EQ(0u, m_db->GetAllCustomer(all));
  ASSERT_EQ(1000u, all.size());  // more than the 100-row buffers; the old record is gone
  EXPECT_EQ("c1000", all.front().m_name);
  EXPECT_EQ("c1999", all.back().m_name);
  EXPECT_TRUE(all.front().m_groupName.empty());
  const int32_t first = all.front().m_customerId;

  std::list<TNCustomerInfo> some;
  ASSERT_EQ(0u, m_db->GetCustomerByID(std::vector<int32_t>{first, first + 2}, some));
  ASSERT_EQ(0u, m_db->GetCustomerByID(std::vector<int32_t>{first + 1, -5}, some));
  EXPECT_EQ((std::vector<std::string>{"c1000", "c1002", "c1001"}), Names(some));

  std::list<TNCustomerIDAndName> pairs;
  ASSERT_EQ(0u, m_db->GetAllCustomerName(pairs));
  EXPECT_EQ(1000u, pairs.size());
  ASSERT_EQ(0u, m_db->GetCustomerNameByID(pairs, {first + 3, 123456, first}));
  ASSERT_EQ(2u, pairs.size());
  EXPECT_EQ("c1000", pairs.front().m_name);
  EXPECT_EQ("c1003", pairs.back().m_name);
  ASSERT_EQ(0u, m_db->GetCustomerIDByName(pairs, {"c1005", "none"}));
  ASSERT_EQ(1u, pairs.size());
  EXPECT_EQ(first + 5, pairs.front().m_customerId);
  // Empty look-ups run their statements too: no rows, so the lists go empty
  // (the list form of GetCustomerByID appends nothing).
  ASSERT_EQ(0u, m_db->GetCustomerIDByName(pairs, {}));
  EXPECT_TRUE(pairs.empty());
  ASSERT_EQ(0u, m_db->GetAllCustomerName(pairs));
  ASSERT_EQ(0u, m_db->GetCustomerNameByID(pairs, {}));
  EXPECT_TRUE(pairs.empty());
  ASSERT_EQ(0u, m_db->GetCustomerByID(std::vector<int32_t>{}, some));
  EXPECT_EQ(3u, some.size());
}

TEST_P(PatronCustomer, ImportKeepsIdsAndALaterAddGetsAFreshOne) {
  std::list<TNCustomerInfo> none, result{Customer("r")};
  EXPECT_EQ(0u, m_db->ImportCustomerInfo(none, result));
  ASSERT_EQ(0u, m_db->ImportCustomerInfo({Customer("imp'a", 500), Customer("impb", 501)}, result));
  TNCustomerInfo c;
  ASSERT_EQ(0u, m_db->GetCustomerByID(500, c));
  EXPECT_EQ("imp'a", c.m_name);
  ASSERT_EQ(0u, m_db->AddCustomer(Customer("later")));
  ASSERT_EQ(0u, m_db->GetCustomerByName("later", c));
  EXPECT_GT(c.m_customerId, 501);
  // An import stands or falls as a whole: a row that fails (its id is
  // taken, before or by the import itself), wherever it is, is answered and
  // no row of that import is stored.
  const std::vector<std::list<TNCustomerInfo>> failing = {
      {Customer("dup", 500), Customer("impc", 600), Customer("impd", 601)},
      {Customer("impc", 600), Customer("dup", 500), Customer("impd", 601)},
      {Customer("impc", 600), Customer("impd", 601), Customer("dup", 500)},
      {Customer("impc", 600), Customer("impd", 601), Customer("twice", 600)},
  };
  for (const auto& rows : failing) {
    SCOPED_TRACE(::testing::PrintToString(Names(rows)));
    EXPECT_NE(0u, m_db->ImportCustomerInfo(rows, result));
    for (int32_t id : {600, 601}) EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->GetCustomerByID(id, c)) << id;
    ASSERT_EQ(0u, m_db->GetCustomerByID(500, c));
    EXPECT_EQ("imp'a", c.m_name);
  }
  std::list<TNCustomerInfo> all;
  ASSERT_EQ(0u, m_db->GetAllCustomer(all));
  EXPECT_EQ((std::vector<std::string>{"imp'a", "impb", "later"}), Names(all));
  // Nothing was left behind: the same rows import once the clash is gone,
  // and an addition still gets a fresh id.
  ASSERT_EQ(0u, m_db->ImportCustomerInfo({Customer("impc", 600), Customer("impd", 601)}, result));
  ASSERT_EQ(0u, m_db->GetCustomerByID(601, c));
  EXPECT_EQ("impd", c.m_name);
  ASSERT_EQ(0u, m_db->AddCustomer(Customer("last")));
  ASSERT_EQ(0u, m_db->GetCustomerByName("last", c));
  EXPECT_GT(c.m_customerId, 601);
  EXPECT_TRUE(result.size() == 1u);  // never filled
}

TEST_P(PatronCustomer, WritesRefusedWhileTheProcessExits) {
  ZetoSetExitFlag();
  EXPECT_EQ(PATRON_ERR_DB, m_db->AddCustomer(Customer("a")));
  EXPECT_EQ(PATRON_ERR_DB, m_db->BatchAddCustomer({Customer("b")}));
  std::list<TNCustomerInfo> r;
  EXPECT_EQ(PATRON_ERR_DB, m_db->ImportCustomerInfo({Customer("c", 9)}, r));
  ZetoResetExitFlag();
  std::list<TNCustomerInfo> all;
  m_db->GetAllCustomer(all);
  EXPECT_TRUE(all.empty());
}

TEST_P(PatronCustomer, FailedStatementsAnswerTheDatabaseCode) {
  Sql("drop table InventoryDB..tCustomer");
  EXPECT_EQ(PATRON_ERR_DB, m_db->AddCustomer(Customer("a")));
  EXPECT_EQ(PATRON_ERR_DB, m_db->UpdateCustomer(Customer("a", 1)));
  EXPECT_EQ(PATRON_ERR_DB, m_db->DeleteCustomer(1));
  TNCustomerInfo c;
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetCustomerByID(1, c));
  std::list<TNCustomerIDAndName> pairs(2);
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetAllCustomerName(pairs));
  EXPECT_EQ(2u, pairs.size());  // unchanged on failure
  EXPECT_NE(0u, m_db->BatchAddCustomer({Customer("b")}));
  // A failed read is no empty list: the failure's code, and no rows.
  std::list<TNCustomerInfo> all{Customer("old")};
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetAllCustomer(all));
  EXPECT_TRUE(all.empty());
  std::list<TNCustomerInfo> some;
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetCustomerByID(std::vector<int32_t>{1, 2}, some));
  EXPECT_TRUE(some.empty());
  // An empty look-up asks the database as any other: its failure is
  // answered, and the caller's list stays as it was.
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetCustomerByID(std::vector<int32_t>{}, some));
  std::list<TNCustomerIDAndName> kept(2);
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetCustomerNameByID(kept, {}));
  EXPECT_EQ(2u, kept.size());
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetCustomerIDByName(kept, {}));
  EXPECT_EQ(2u, kept.size());
}

// The caller's statements of `prepare` and the insert stand or fall
// together; the value `prepare` sets is the one stored.
TEST_P(PatronCustomer, AddInTransactionWithTheCallersStatements) {
  int64_t counter = 0;
  auto counted = [&] {
    dao::CSqlSession s;
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT,
                                       "select count(*) from InventoryDB..tIdCounter where cIdType = 9",
                                       dao::no_param, r)
                    .IsOK());
    counter = -1;
    if (r.FetchNextRow()) r >> counter;
    return counter;
  };
  // Stores a counter row in the transaction, then sets the VPN id (or fails).
  auto prepare = [](uint32_t code) {
    return [code](TNCustomerInfo& c) -> uint32_t {
      dao::CSqlSession s;
      dao::CExecResult r;
      if (!s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_INSERT,
                                  "insert into InventoryDB..tIdCounter(cIdType, cCurrentID) values (9, 1)",
                                  dao::no_param, r)
               .IsOK())
        return 99;
      c.m_iVpnID = 41;
      return code;
    };
  };
  struct Case {
    const char* what;
    uint32_t prepared;  // what `prepare` answers
    bool exiting, dropTable;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {"stored with the prepared value", 0, false, false, 0},
      {"refused by prepare", 7, false, false, 7},
      {"process exiting: prepare not run", 0, true, false, PATRON_ERR_DB},
      {"insert fails", 0, false, true, PATRON_ERR_DB},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sql("delete from InventoryDB..tIdCounter");
    if (k.dropTable) Sql("drop table InventoryDB..tCustomer");
    if (k.exiting) ZetoSetExitFlag();
    TNCustomerInfo c = Customer(k.what);
    EXPECT_EQ(k.code, m_db->AddCustomerInTransaction(c, prepare(k.prepared)));
    ZetoResetExitFlag();
    EXPECT_EQ(k.code == 0 ? 1 : 0, counted());
    if (k.dropTable) continue;
    TNCustomerInfo back;
    if (k.code != 0) {
      EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->GetCustomerByName(k.what, back));
      continue;
    }
    ASSERT_EQ(0u, m_db->GetCustomerByName(k.what, back));
    EXPECT_EQ(41, back.m_iVpnID);
  }
}

// The same for an update: the caller's statements and the update of the
// stored customer stand or fall together.
TEST_P(PatronCustomer, UpdateInTransactionWithTheCallersStatements) {
  auto counted = [&] {
    dao::CSqlSession s;
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT,
                                       "select count(*) from InventoryDB..tIdCounter where cIdType = 9",
                                       dao::no_param, r)
                    .IsOK());
    int64_t counter = -1;
    if (r.FetchNextRow()) r >> counter;
    return counter;
  };
  auto prepare = [](uint32_t code) {
    return [code](TNCustomerInfo& c) -> uint32_t {
      dao::CSqlSession s;
      dao::CExecResult r;
      if (!s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_INSERT,
                                  "insert into InventoryDB..tIdCounter(cIdType, cCurrentID) values (9, 1)",
                                  dao::no_param, r)
               .IsOK())
        return 99;
      c.m_iVpnID = 41;
      return code;
    };
  };
  struct Case {
    const char* what;
    uint32_t prepared;
    bool dropTable;
    uint32_t code;
  };
  const std::vector<Case> cases = {
      {"updated with the prepared value", 0, false, 0},
      {"refused by prepare", 7, false, 7},
      {"update fails", 0, true, PATRON_ERR_DB},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Sql("delete from InventoryDB..tIdCounter");
    TNCustomerInfo stored = Customer(k.what);
    stored.m_iVpnID = 5;
    ASSERT_EQ(0u, m_db->AddCustomer(stored));
    TNCustomerInfo back;
    ASSERT_EQ(0u, m_db->GetCustomerByName(k.what, back));
    if (k.dropTable) Sql("drop table InventoryDB..tCustomer");
    TNCustomerInfo c = back;
    c.m_memo = "changed";
    EXPECT_EQ(k.code, m_db->UpdateCustomerInTransaction(c, prepare(k.prepared)));
    EXPECT_EQ(k.code == 0 ? 1 : 0, counted());
    if (k.dropTable) continue;
    ASSERT_EQ(0u, m_db->GetCustomerByName(k.what, back));
    EXPECT_EQ(k.code == 0 ? 41 : 5, back.m_iVpnID);
    EXPECT_EQ(k.code == 0 ? "changed" : Customer(k.what).m_memo, back.m_memo);
  }
}

TEST_P(PatronCustomer, GetIdInOneTransaction) {
  Sql("insert into InventoryDB..tIdCounter(cIdType, cCurrentID) values (7, 100)");
  int32_t id = 0;
  ASSERT_EQ(0u, m_db->GetId(7, id, 10));
  EXPECT_EQ(110, id);
  ASSERT_EQ(0u, m_db->GetId(7, id));
  EXPECT_EQ(111, id);
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetId(8, id));  // no counter row: no row changed
  EXPECT_EQ(-1, id);
  Sql("drop table InventoryDB..tIdCounter");
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetId(7, id));
  EXPECT_EQ(-1, id);
}

TEST_P(PatronCustomer, TemporaryTablesHaveNamesOfTheirOwn) {
  std::string name = "unchanged";
  EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->CreateTempTable(name, "neid", {}));
  EXPECT_EQ("unchanged", name);
  std::string a, b;
  ASSERT_EQ(0u, m_db->CreateTempTable(a, "neid", {1, 2, 3}));
  ASSERT_EQ(0u, m_db->CreateTempTable(b, "neid", {4}));
  const std::string prefix = "temp_" + std::to_string(getpid()) + "_";
  ASSERT_EQ(0u, a.rfind(prefix, 0)) << a;
  const int na = std::atoi(a.substr(prefix.size()).c_str());
  EXPECT_EQ(prefix + std::to_string(na + 1), b);
  // An empty list does not advance the counter.
  EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->CreateTempTable(name, "neid", {}));
  std::string c;
  ASSERT_EQ(0u, m_db->CreateTempTable(c, "neid", {5}));
  EXPECT_EQ(prefix + std::to_string(na + 2), c);
  Sql("drop table " + c);
  dao::CSqlSession s;
  dao::CExecResult r;
  ASSERT_TRUE(
      s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT, "select count(*), sum(neid) from " + a, dao::no_param, r)
          .IsOK());
  ASSERT_TRUE(r.FetchNextRow());
  long count = 0, sum = 0;
  r >> count >> sum;
  EXPECT_EQ(3, count);
  EXPECT_EQ(6, sum);
  Sql("drop table " + a);
  Sql("drop table " + b);
  std::string bad;
  EXPECT_EQ(PATRON_ERR_DB, m_db->CreateTempTable(bad, "no such; column", {1}));
}

PATRON_BOTH_BACKENDS(PatronCustomer);
