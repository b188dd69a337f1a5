#pragma once
// Tests of the management centre's modules in this process: a deployment on
// one back end (SQLite or the test cluster's PostgreSQL) with a web server on
// a free port, the security store with a key file of its own, this process
// registered as 3001 on the local transport with task managers 200 and 1,
// and commands sent to it as messages (with or without a client token).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "TestSupport.h"

namespace mctest {

class McModuleTest : public ::testing::TestWithParam<std::string> {
 public:
  // The web server's port (one free port for the test program).
  static int WebPort();

 protected:
  void SetUp() override;
  void TearDown() override;
  // Extra top-level members of the deployment file.
  virtual std::string Extra() const { return ""; }

  // Runs SQL text (fails the test on an error); rows as "a|b|c".
  void Sql(const std::string& sql);
  std::vector<std::string> Rows(const std::string& sql);
  // A token of a new enabled user (its id into *userId when given).
  std::string Token(uint32_t* userId = nullptr);
  // Gives the user the right of the command on the object type and subtype.
  void Grant(uint32_t userId, int cmdCode, int objType, int objSubType);

  // One HTTP exchange with the process's web server (curl): the status and
  // the body.
  int Http(const std::string& method, const std::string& path, const std::string& body, std::string& answer,
           const std::vector<std::string>& headers = {});

  tolva_test::TempDir m_dir;
};

// Registers this process as 3001 with task managers 200 and 1 (once).
void StartCentre();

// Sends a command to this process and collects its answers.
std::vector<std::unique_ptr<CmdMSG>> Send(uint32_t code, const AsnType* body, const std::string& token = "",
                                          int waitMs = 5000);
// Sends and decodes the one answer into `rsp`; false when none came or it
// does not decode.
bool Call(uint32_t code, const AsnType& req, AsnType& rsp, const std::string& token = "");

// Frame trace lines seen since the last ClearTrace.
void ClearTrace();
std::vector<std::string> TraceLines();
int CountTrace(const std::string& text);

}  // namespace mctest

#define MC_BOTH_BACKENDS(suite)                                                        \
  INSTANTIATE_TEST_SUITE_P(Backends, suite, ::testing::Values("sqlite", "postgresql"), \
                           [](const ::testing::TestParamInfo<std::string>& i) { return i.param; })
