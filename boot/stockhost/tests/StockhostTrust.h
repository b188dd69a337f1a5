#pragma once
// The fixture of the inventory process's caller tests: the install with its
// stand-ins and the inventory process running, the install's configuration
// loaded and its security store open for reading the operation log.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "StockhostInstall.h"
#include "SysConfReader.h"
#include "ZetoSecStore.h"

namespace stockhost_test {

// The first number the answer gives a member of that name (-1 when none).
inline long Number(const std::string& answer, const std::string& member) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex("\"" + member + "\" : (-?[0-9]+)"))) return -1;
  return std::stol(m[1]);
}

class StockhostTrust : public StockhostInstall {
 protected:
  void TearDown() override {
    StopPeers();
    m_store.reset();
  }

  // The install with its stand-ins and the inventory process; the test
  // reads the records of the install's databases.
  void StartInstall() {
    StartWithStandIns();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
  }

  std::unique_ptr<ZetoSecStore> m_store;
};

}  // namespace stockhost_test
