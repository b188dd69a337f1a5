#pragma once
// A fresh install for each test: its own key file, security database and
// secure-settings file in a temporary folder, and every host log line
// captured.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZetoSecStore.h"

class SecTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Points the key store at another key file of the temporary folder.
  void UseKeyFile(const std::string& name);
  std::string KeyFile() const { return m_keyFile; }
  // All host log lines captured so far, "component: text" each.
  static std::vector<std::string> LogLines();
  static std::string LogText();

  ZetoSecStore& Store() { return *m_store; }
  uint32_t AddUser(const std::string& name, uint32_t id = 0);

  tolva_test::TempDir m_dir;
  std::string m_keyFile;
  std::unique_ptr<ZetoSecStore> m_store;
  int m_oldLevel = 0;
};
