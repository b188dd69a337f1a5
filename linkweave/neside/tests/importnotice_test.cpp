// The script import's begin and end notices (2179656, 2179657) sent to this
// process, which passes them on to process 1089 (not running here): only a
// server process or a user holding the command's right is passed on; nobody
// and a user without the right are answered the refusal at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FiberCmdHandlers.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "TestDatabase.h"
#include "ThisProcess.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "asnglobal.h"

namespace {

constexpr unsigned long kBegin = 2179656, kEnd = 2179657;

AsnType* NewInt() { return new AsnInt(0); }

class ImportNotices : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!lwtest::StartCommandTest(GetParam(), m_dir)) return;
    static const bool served = lwtest::ServeCommand(8, kBegin, &NewInt, &NewInt, &OnScriptFiberImportBegin) == 0 &&
                               lwtest::ServeCommand(8, kEnd, &NewInt, &NewInt, &OnScriptFiberImportEnd) == 0;
    ASSERT_TRUE(served);
    ASSERT_TRUE(lwtest::InstallCommandTables());
  }
  void TearDown() override { ZetoKeyStore::Instance().SetPath(""); }

  tolva_test::TempDir m_dir;
};

TEST_P(ImportNotices, NobodyAndUsersWithoutTheRightAreRefused) {
  struct Case {
    const char* who;
    std::string token;
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           // A message of this process without a token is a server process's.
           {"nobody (a token that does not verify)", "not-a-token", true},
           {"a user without the right", lwtest::FibreUser("imp-ben-" + GetParam(), false, {0x300001}), true},
           {"a user with the right", lwtest::FibreUser("imp-cid-" + GetParam(), true, {0x300001}), false},
           {"a server process", "", false},
       }) {
    for (unsigned long code : {kBegin, kEnd}) {
      AsnInt req(0), rsp(0);
      ASSERT_EQ(0u, lwtest::Call(code, req, c.token, rsp, 40)) << c.who << " " << code;
      if (c.refused) {
        EXPECT_EQ(0x42005079, rsp.Value()) << c.who << " " << code;
      } else {
        EXPECT_NE(0x42005079, rsp.Value()) << c.who << " " << code;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ImportNotices, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
