#pragma once
// A fresh management-centre database on SQLite or PostgreSQL with the NM
// table, and the lines the NM module wrote.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace vtest {

class DbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  virtual std::string Extra() const { return ""; }
  void Sql(const std::string& sql);
  std::vector<std::string> Rows(const std::string& sql);
  static std::vector<std::string> Lines();
  static bool Logged(const std::string& text);
  static void ClearLines();

  tolva_test::TempDir m_dir;
};

#define VERDAN_BOTH_BACKENDS(suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

}  // namespace vtest
