#pragma once
// A fresh tbl_nesyncstate for each test on SQLite and on PostgreSQL, a tap on
// the frame trace lines, and a facade that is destroyed after each test.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace synctest {

class TraceTap {
 public:
  TraceTap();
  ~TraceTap();
  std::vector<std::string> Matching(const std::string& text);
  void Clear();

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

class SyncrollDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs SQL on the test database (the table's own database).
  void Sql(const std::string& sql);
  // Rows "neid:item:reason" of the table, ordered.
  std::vector<std::string> Rows();

  tolva_test::TempDir m_dir;
  TraceTap m_tap;
};

#define SYNCROLL_BOTH_BACKENDS(suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

}  // namespace synctest
