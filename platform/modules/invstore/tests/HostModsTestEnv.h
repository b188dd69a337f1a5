#pragma once
// A fresh inventory database for each test: SQLite in a temporary folder, or
// a PostgreSQL database of the test cluster emptied before each test; the
// host modules loaded by name and initialised once per process.

#include <gtest/gtest.h>

#include <string>

#include "ModuleMgr.h"
#include "TestSupport.h"

class HostModsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // "sqlite" or "postgresql".
  virtual std::string Backend() const { return "sqlite"; }
  std::string ConfFile() const { return m_dir.File("deploy.json"); }

  // Loads a network description given as JSON text; fails the test when it
  // does not load.
  void LoadNetwork(const std::string& json);

  // A trigger of the server that refuses every insert into a table of the
  // inventory database (on), or its removal (off): a write failing part-way.
  bool RefuseInserts(const std::string& table, bool on, std::string& error) const;

  template <class T>
  static T* Interface(const char* module, const char* name, uint64_t version) {
    return dynamic_cast<T*>(ModuleMgr::Instance()->GetModuleInterface(module, name, &version));
  }

  tolva_test::TempDir m_dir;
};

class HostModsBackendTest : public HostModsTest, public ::testing::WithParamInterface<std::string> {
 protected:
  std::string Backend() const override { return GetParam(); }
};

#define HOSTMODS_BOTH_BACKENDS(suite)                                                  \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })

// Every host module name of the inventory and kolna-manager boot lists.
extern const char* const kHostModuleNames[];
extern const size_t kHostModuleCount;
