#pragma once
// Shared test set-up: a fresh MCDB/InventoryDB on SQLite or PostgreSQL with
// the module's tables, the lines the module wrote, and small SQL helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace abtest {

class DbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Members added to the deployment file.
  virtual std::string Extra() const;
  bool Pg() const { return GetParam() == "postgresql"; }
  void Sql(const std::string& sql);
  std::vector<std::string> Rows(const std::string& sql);
  long Count(const std::string& table, const std::string& where = "");
  // A real trigger that makes `op` on MCDB's `table` fail for the rows
  // meeting `when` (over new.<column>).
  void FailWhen(const std::string& table, const std::string& op, const std::string& when);
  void NoFail(const std::string& table, const std::string& op);
  void SqliteExec(const std::string& sql);
  // The topology engine's rows: a subnet, and the node of an NE in a subnet
  // (its origin unless told). SetUp leaves the root "S102" alone.
  void PutSubnet(const std::string& id, const std::string& parent, const std::string& label);
  void PutNE(uint32_t ne, const std::string& subnet = "S102", bool origin = true);
  static std::vector<std::string> Lines();
  static bool Logged(const std::string& text);
  static void ClearLines();

  tolva_test::TempDir m_dir;
};

#define ADDRBROKER_BOTH_BACKENDS(suite)                                                \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

// Lines of the module, caught from its first use (also outside DbTest).
void CatchLines();

}  // namespace abtest
