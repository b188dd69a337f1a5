#pragma once
// The database tests of the module: a deployment on one back end (SQLite or
// the test cluster's PostgreSQL) with the module's tables emptied per test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DbTestEnv.h"
#include "PnpStore.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "udao.h"

namespace graftertest {

class GrafterDb : public ::testing::TestWithParam<std::string> {
 protected:
  virtual std::string Extra() const { return ""; }
  void SetUp() override {
    const std::string deploy = m_dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db", Extra());
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_EQ(0, FramePNP::CreatePnpTables());
    for (const char* t : {"tbl_PnpFilePath", "tbl_PnpUnSupport", "tbl_devcompatibleinfo"})
      Sql(std::string("delete from MCDB..") + t);
  }
  void TearDown() override { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

  void Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }
  // Rows of a query as "a|b|c".
  std::vector<std::string> Rows(const std::string& sql) {
    std::string error;
    return tolva_test::TestSqlRows(sql, error);
  }
  std::vector<std::string> Files() {
    return Rows(
        "select domain, devSerials, resType, resName, reserve, pnpfile from MCDB..tbl_PnpFilePath "
        "order by pnpfile, reserve");
  }
  static FramePNP::ResourceID Res(const std::string& name, const std::string& reserve = "r") {
    FramePNP::ResourceID id;
    id.strDomain = "dom";
    id.iDevSerials = "ser";
    id.iResType = 3;
    id.strResName = name;
    id.strReserve = reserve;
    return id;
  }
  tolva_test::TempDir m_dir;
};

}  // namespace graftertest
