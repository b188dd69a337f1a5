#include "PatronTestEnv.h"

#include <cstdlib>

#include "DbTestEnv.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "UtilTestDb.h"
#include "UtilTestTrace.h"
#include "udao.h"

namespace patrontest {

NMLDataBaseAccessIF* Interface() {
  if (ModuleMgr::Instance()->LoadModuleByName("patron", 0) == nullptr) return nullptr;
  uint64_t v = 0x2010101;
  return dynamic_cast<NMLDataBaseAccessIF*>(
      ModuleMgr::Instance()->GetModuleInterface("patron", "NMLDataBaseAccessIF", &v));
}

TNCustomerInfo Customer(const std::string& name, int32_t id) {
  TNCustomerInfo c;
  c.m_customerId = id;
  c.m_name = name;
  c.m_abbreviation = name.substr(0, 2);
  c.m_linkman = "lm " + name;
  c.m_phone = "555";
  c.m_email = name + "@example.org";
  c.m_address = "addr " + name;
  c.m_memo = "memo";
  c.m_zipcode = "12345";
  c.m_linkManJob = "job";
  c.m_iVpnID = 3;
  c.m_iGroupID = 4;
  c.m_vcn = 5;
  return c;
}

void PatronDbTest::SetUp() {
  std::string why = tolva_test::WriteDbDeployFile(m_dir.File("deploy.json"), GetParam(), m_dir.Path() + "/db", Extra());
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  if (GetParam() == "postgresql") {
    std::string e;
    ASSERT_TRUE(
        tolva_test::PgTestExec("create schema if not exists inventorydb; drop table if exists "
                               "inventorydb.tcustomer, inventorydb.tidcounter",
                               e))
        << e;
  }
  m_db = Interface();
  ASSERT_NE(nullptr, m_db);
  dao::CSqlSession s;
  dao::CExecStatus st = s.ExecAnySql("PatronTablesDAO::Create__ExecSql", dao::no_param);
  ASSERT_TRUE(st.IsOK()) << st.GetErrMsg();
  utiltest::StartHostTrace();
}

void PatronDbTest::TearDown() {
  utiltest::StopHostTrace();
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void PatronDbTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

std::vector<std::string> PatronDbTest::Traced(const std::string& text) { return utiltest::HostTraced().With(text); }

}  // namespace patrontest
