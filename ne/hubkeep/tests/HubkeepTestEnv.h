#pragma once
// The NE manager centre's tests: a deployment on one back end (SQLite or the
// test cluster's PostgreSQL) whose web server, on one free port for the
// process, serves both the centre's resource and the IS service (host module
// "neam", REST access point of the deployment), the security store with a
// key file of its own, and the centre's and neam's tables, emptied per test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "NeamService.h"
#include "TestSupport.h"

namespace hktest {

class HubkeepDbTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Extra top-level members of the deployment file.
  virtual std::string Extra() const { return ""; }
  // Points the REST access point at a port nothing listens on (or back).
  void BreakRestAccess(bool broken);
  // This program as the centre's process (unless it already has a process
  // identity), so that the module's requests to the NE owner service carry
  // the centre's service token.
  void ActAsCentre();

  // Runs SQL text; rows as "a|b|c".
  void Sql(const std::string& sql);
  std::vector<std::string> Rows(const std::string& sql);
  // A token of a new enabled user (its id into *userId when given).
  std::string Token(uint32_t* userId = nullptr);
  // Gives the user the right of the command on the object type and subtype.
  void Grant(uint32_t userId, int cmdCode, int objType, int objSubType);

  static int WebPort();
  tolva_test::TempDir m_dir;
  bool m_ownIdentity = false;  // ActAsCentre gave this program the centre's identity
};

void PutNe(uint64_t id, uint64_t devType, uint16_t ownerType, uint16_t ownerHandle, double weight = 1.0);

// For a test program whose writes need a right: points APP_ROOT (when it is
// not set) at a folder of the program holding the shipped command table of
// the centre, as an install has it. Call before the table is first read.
bool ShipCommandTable();

}  // namespace hktest

#define HUBKEEP_BOTH_BACKENDS(suite)                                                   \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
