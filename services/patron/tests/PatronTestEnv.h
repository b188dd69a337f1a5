#pragma once
// The module loaded by name and its interface; fresh customer and id-counter
// tables for each test on SQLite and PostgreSQL; a tap on the host traces.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "NMLDataBaseAccessIF.h"
#include "TestSupport.h"

namespace patrontest {

NMLDataBaseAccessIF* Interface();

class PatronDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The deployment file's extra top-level members.
  virtual std::string Extra() const { return ""; }
  void Sql(const std::string& sql);
  // Lines the host trace wrote that contain the text.
  std::vector<std::string> Traced(const std::string& text);

  tolva_test::TempDir m_dir;
  NMLDataBaseAccessIF* m_db = nullptr;
};

TNCustomerInfo Customer(const std::string& name, int32_t id = 0);

#define PATRON_BOTH_BACKENDS(suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

}  // namespace patrontest
