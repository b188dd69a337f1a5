#pragma once
// The database fixture of the clock library's suites: each test runs on both
// back ends with a fresh clock table MCDB..tbl_clocklink (cID, cDevID, cName).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestDatabase.h"

namespace ttest {

class DbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  tolva_test::DbBackend& Backend() { return tolva_test::DbBackend::Get(GetParam()); }
  // Runs SQL text through the data-access layer; fails the test on error.
  void Sql(const std::string& sql);
  // The first column of every row of a select, as ints.
  std::vector<long long> Ints(const std::string& sql);
  std::vector<std::string> Texts(const std::string& sql);
  long long Count(const std::string& table);
  // Rows cID = 1..n with cDevID = cID * 10 and cName "n<cID>".
  void FillLinks(int n);
};

}  // namespace ttest
