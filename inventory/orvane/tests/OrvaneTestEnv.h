#pragma once
// Fresh inventory and security tables for each test on SQLite and
// PostgreSQL, the database module loaded by name, and a tap on the traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TNCustomerMgr.h"
#include "TestSupport.h"

namespace orvanetest {

class OrvaneDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The deployment file's extra top-level members.
  virtual std::string Extra() const { return ""; }
  void Sql(const std::string& sql);
  int64_t Scalar(const std::string& sql);
  std::vector<std::string> Traced(const std::string& text);
  // A customer with valid texts.
  static TNCustomerInfo Customer(const std::string& name);
  // Adds customers straight through the database module; their ids.
  std::vector<int> AddCustomers(const std::vector<std::string>& names, int vpn = -1);
  // A user of the security store, administrator when asked.
  uint32_t AddUser(const std::string& name, bool admin);
  // Runs each request operation and clean-up of the authorisation store for
  // user 5 (customer `customer`, user group 40) and expects each to answer 0
  // and to begin and commit its transaction through TransactionOper.
  void ExpectEachTransactionGoesThroughTransactionOper(int customer);

  tolva_test::TempDir m_dir;
  NMLDataBaseAccessIF* m_db = nullptr;
};

#define ORVANE_BOTH_BACKENDS(suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

}  // namespace orvanetest
