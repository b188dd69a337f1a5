#pragma once
// A fresh install for each test: its own key file, secure-settings file and
// deployment file in a temporary folder, the management-centre database on
// SQLite in that folder or in a PostgreSQL database of the test cluster
// (emptied before each test), and every host log line captured.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZetoSecErrors.h"
#include "ZetoSecStore.h"

class SecTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // "sqlite" or "postgresql".
  virtual std::string Backend() const { return "sqlite"; }

  // Points the key store at another key file of the temporary folder.
  void UseKeyFile(const std::string& name);
  std::string KeyFile() const { return m_keyFile; }
  std::string ConfFile() const { return m_dir.File("deploy.json"); }
  // All host log lines captured so far, "component: text" each.
  static std::vector<std::string> LogLines();
  static std::string LogText();

  ZetoSecStore& Store() { return ZetoGetSecStore(); }
  uint32_t AddUser(const std::string& name, uint32_t id = 0);

  tolva_test::TempDir m_dir;
  std::string m_keyFile;
  int m_oldLevel = 0;
};

// A suite that runs on both back ends.
class SecBackendTest : public SecTest, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string Backend() const override { return GetParam(); }
};

#define SEC_BOTH_BACKENDS(suite)                                                       \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
