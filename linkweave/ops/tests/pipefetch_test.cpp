// The pipes of another management system: the pipe query sent to the
// process the NE proxy names for the system's id (a stand-in, sim/powerpeer,
// answering from its script), over a private NATS server behind the
// management-centre stand-in; what it was asked, the pipes taken and the
// codes answered.
#include "FiberPipeFetch.h"

#include <gtest/gtest.h>

#include "NEPProtocol.h"
#include "PowerPeerSuite.h"
#include "TestDatabase.h"
#include "UtilTestLog.h"

namespace {

// The stand-in of process 2401 owns id A; nobody owns C.
constexpr long kEmsA = 3145729, kEmsB = 3145730, kEmsC = 3145731;
constexpr uint16_t kSelf = 9489;

class PipeFetch : public lwtest::PowerPeerSuite {
 protected:
  static void SetUpTestSuite() { StartSuite("pipefetch", kSelf, kEmsA, kEmsB); }
  void SetUp() override {
    OpenStore();
    if (HasFatalFailure() || IsSkipped()) return;
    StartLogs();
  }
};

TEST_P(PipeFetch, EveryPipeIsAskedAndTakenWithItsFibres) {
  Script(R"({"ducks": [
      {"id": 4, "name": "east", "attrs": [["cMemo", "m4"], ["cBuildUser", "ann"], ["cBuildtime", "1700000000"],
                                          ["cUniqueId", "uq4"], ["cFiberCnt", "2"]], "fibres": ["F1", "F2"]},
      {"id": 9, "name": "west", "attrs": [["cFiberCnt", "0"]], "fibres": []}]})");
  std::list<FetchedPipe> pipes;
  EXPECT_EQ(0u, QueryPipeAndLinkweave(static_cast<int>(kEmsA), pipes));
  EXPECT_EQ((std::vector<std::string>{"2401 ducks -1 none"}), PeerLog());
  ASSERT_EQ(2u, pipes.size());
  const FetchedPipe& east = pipes.front();
  EXPECT_EQ(0, east.first.m_iPipeId);
  EXPECT_EQ("east", east.first.m_strName);
  EXPECT_EQ("m4", east.first.m_strMemo);
  EXPECT_EQ("ann", east.first.m_strBuildUser);
  EXPECT_EQ(1700000000, east.first.m_iBuildTime);
  EXPECT_EQ("uq4", east.first.m_strUniqueId);
  EXPECT_EQ(2, east.first.m_iFiberCnt);
  ASSERT_EQ(2u, east.second.size());
  EXPECT_EQ("F1", east.second.front().m_strName);
  EXPECT_EQ("u-F2", east.second.back().m_strUniqueID);
  EXPECT_EQ("west", pipes.back().first.m_strName);
  EXPECT_TRUE(pipes.back().second.empty());
}

TEST_P(PipeFetch, FailuresAnswerTheirCodes) {
  struct Case {
    const char* what;
    long ems;
    std::string script;
    uint32_t code;
    size_t pipes;
    bool logged;  // the failed-fetch line
  };
  const std::vector<Case> cases{
      // A retCode in the reply is the fetch's error; its pipes are taken.
      {"retCode", kEmsA, R"({"ducks": [{"id": 1, "name": "p"}], "duckRetCode": 1107296300})", 1107296300u, 1, false},
      // The command fails at the system: its code, nothing taken.
      {"command failed", kEmsA, R"({"ducks": [{"id": 1, "name": "p"}], "duckError": {"2401": 1107296301}})",
       1107296301u, 0, true},
      // A system nobody serves.
      {"no owner", kEmsC, "{}", static_cast<uint32_t>(NEP_ERR_NOT_FOUND), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script(c.script);
    std::list<FetchedPipe> pipes;
    const size_t mark = utiltest::Mark();
    EXPECT_EQ(c.code, QueryPipeAndLinkweave(static_cast<int>(c.ems), pipes));
    EXPECT_EQ(c.pipes, pipes.size());
    const std::string line =
        "emsID " + std::to_string(c.ems) + " QueryPipeAndLinkweave failed " + std::to_string(static_cast<int>(c.code));
    EXPECT_EQ(c.logged, utiltest::Has(utiltest::Since(mark), line));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, PipeFetch, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
