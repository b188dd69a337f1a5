// With the statement switch off: writes (a filled temporary table too) are
// refused with a code instead of being dropped as successes; reads find
// nothing; the import still runs its SQL texts (quotes escaped).
#include <gtest/gtest.h>

#include "PatronTestEnv.h"
#include "udao.h"

using patrontest::Customer;
using patrontest::PatronDbTest;

class PatronSwitchOff : public PatronDbTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(PatronSwitchOff, WritesFailReadsFindNothingImportRuns) {
  EXPECT_EQ(PATRON_ERR_DB, m_db->AddCustomer(Customer("a")));
  EXPECT_EQ(PATRON_ERR_DB, m_db->BatchAddCustomer({Customer("b")}));
  EXPECT_EQ(PATRON_ERR_DB, m_db->UpdateCustomer(Customer("a", 1)));
  EXPECT_EQ(PATRON_ERR_DB, m_db->DeleteCustomer(1));
  int32_t id = 0;
  EXPECT_EQ(PATRON_ERR_DB, m_db->GetId(1, id));
  std::string table = "before";
  // No table without its ids: the new name is given, the table made and
  // dropped again, the failure answered.
  EXPECT_EQ(PATRON_ERR_DB, m_db->CreateTempTable(table, "cID", {1, 2, 3}));
  EXPECT_EQ(0u, table.rfind("temp_", 0)) << table;
  dao::CSqlSession check;
  dao::CExecResult gone;
  EXPECT_FALSE(
      check.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT, "select count(*) from " + table, dao::no_param, gone)
          .IsOK());
  std::list<TNCustomerInfo> r;
  ASSERT_EQ(0u, m_db->ImportCustomerInfo({Customer("it's", 42)}, r));
  TNCustomerInfo c;
  EXPECT_EQ(PATRON_ERR_NO_ROW, m_db->GetCustomerByID(42, c));  // reads run nothing
  dao::CSqlSession s;
  dao::CExecResult res;
  ASSERT_TRUE(s.ExecSql_OnlyForFrame("t", dao::SQL_TYPE_SELECT,
                                     "select cName from InventoryDB..tCustomer where cCustomerID = 42", dao::no_param,
                                     res)
                  .IsOK());
  ASSERT_TRUE(res.FetchNextRow());
  std::string name;
  res >> name;
  EXPECT_EQ("it's", name);
  std::list<TNCustomerInfo> all{Customer("x")};
  EXPECT_EQ(0u, m_db->GetAllCustomer(all));
  EXPECT_TRUE(all.empty());
}

PATRON_BOTH_BACKENDS(PatronSwitchOff);
