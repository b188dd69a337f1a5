#pragma once
// Statements of the tests' own on the default database: set-ups that must
// run, and read-backs as rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTestEnv.h"

namespace vtest {

// Runs a statement; the test fails (and returns) when it does not run.
inline void Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

// The rows a query answers, each its columns joined with "|".
inline std::vector<std::string> Rows(const std::string& sql) {
  std::string error;
  std::vector<std::string> rows = tolva_test::TestSqlRows(sql, error);
  EXPECT_EQ("", error);
  return rows;
}

}  // namespace vtest
