// A test that needs the run's PostgreSQL or NATS fails without it, naming
// itself and what is missing; none is skipped (ctest counts a skip as a
// pass). Test programs are run with the service made unavailable: the
// PostgreSQL settings on a closed port or not set, no NATS server named.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "DbParamTest.h"
#include "TestServices.h"
#include "TestSupport.h"

namespace {

// Run as children by ServicesMissing only.
class DISABLED_NeedsTheDatabase : public tolva_test::DbParamTest {};
TEST_P(DISABLED_NeedsTheDatabase, OpensIt) { EXPECT_FALSE(Backend().DeployFile().empty()); }
INSTANTIATE_TEST_SUITE_P(Backends, DISABLED_NeedsTheDatabase, ::testing::Values("postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

TEST(DISABLED_NeedsNats, ConnectsToIt) {
  if (tolva_test::NatsMissing()) return;
  EXPECT_FALSE(tolva_test::NatsUrl().empty());
}

std::string ThisProgram() {
  char path[PATH_MAX] = {0};
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string ClosedPort() {
  return "host=127.0.0.1 port=" + std::to_string(tolva_test::FreePort()) +
         " user=postgres dbname=postgres connect_timeout=10";
}

struct Case {
  const char* what;
  std::string program;      // empty: this test program
  std::string filter;       // --gtest_filter
  std::vector<std::string> env;
  std::string reason;       // in the failure
  std::string failedTest;   // named among the failed tests
};

TEST(ServicesMissing, FailTheTestsThatNeedThem) {
  const std::string udao = tolva_test::BinaryPath("../tests/test_udao");
  const std::vector<Case> cases = {
      {"PostgreSQL on a closed port", "", "Backends/DISABLED_NeedsTheDatabase.*", {"TOLVA_TEST_PG_CONNINFO=" + ClosedPort()},
       "cannot create a database", "Backends/DISABLED_NeedsTheDatabase.OpensIt/postgresql"},
      {"PostgreSQL not named", "", "Backends/DISABLED_NeedsTheDatabase.*", {"TOLVA_TEST_PG_CONNINFO="},
       "TOLVA_TEST_PG_CONNINFO is not set", "Backends/DISABLED_NeedsTheDatabase.OpensIt/postgresql"},
      {"NATS not named", "", "DISABLED_NeedsNats.*", {"TOLVA_TEST_NATS_URL="}, "TOLVA_TEST_NATS_URL is not set",
       "DISABLED_NeedsNats.ConnectsToIt"},
      // A suite of the tree with a data-access fixture of its own.
      {"the data-access suite on a closed port", udao, "Backends/DaoTest.*/postgresql",
       {"TOLVA_TEST_PG_CONNINFO=" + ClosedPort()}, "", "Backends/DaoTest."},
  };
  tolva_test::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    const std::string program = c.program.empty() ? ThisProgram() : c.program;
    const int status = tolva_test::RunToEnd({program, "--gtest_also_run_disabled_tests", "--gtest_filter=" + c.filter},
                                            c.env, dir.File("run" + std::to_string(++n) + ".out"), 120000, out);
    EXPECT_EQ(1, status) << out;
    EXPECT_NE(std::string::npos, out.find(tolva_test::ServiceMissingText())) << out;
    EXPECT_NE(std::string::npos, out.find(c.reason)) << out;
    EXPECT_NE(std::string::npos, out.find("[  FAILED  ] " + c.failedTest)) << out;
    EXPECT_EQ(std::string::npos, out.find("[  SKIPPED ]")) << out;
  }
}

}  // namespace
