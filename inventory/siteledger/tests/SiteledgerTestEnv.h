#pragma once
// The module loaded by name into the test process over a fresh database on
// SQLite or PostgreSQL, with the security store (users, rights, audit log) of
// that database, the shipped resource texts and command tables, and helpers
// that run a registered command as a client with or without a token.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZetoSecStore.h"

class AsnType;

namespace sltest {

class SiteDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The deployment file's extra top-level members.
  virtual std::string Extra() const { return ""; }
  void Sql(const std::string& sql);
  // Rows of a select, each row its cells joined with "|".
  std::vector<std::string> Rows(const std::string& sql);
  // Runs the registered handler of code as a client of token ("" = a server
  // process without a token).
  void Run(unsigned long code, AsnType& req, AsnType& rsp, const std::string& token = "");
  // A user with the rights of every physical-location command; its token.
  std::string Operator(const std::string& name, uint32_t& id);
  std::vector<ZetoAuditRecord> Audit();
  std::vector<ZetoSysLogRecord> SysLog();

  // The sender of the commands Run sends, and where the transport says they
  // come from (ZETO_ORIGIN_REMOTE: a sender nobody vouched for).
  uint16_t m_srcProc = 3312, m_srcHandle = 1;
  uint8_t m_origin = 0;  // ZETO_ORIGIN_LOCAL
  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
};

#define SITELEDGER_BOTH_BACKENDS(suite)                                                \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

}  // namespace sltest
