// "SNMP_LOOP_MAX" of the user configuration (read over REST from a stand-in
// of the IR service) and the walk that reaches it against snmpd.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "CHttpClient.h"
#include "McServer.h"
#include "PollsterAgent.h"
#include "SnmpOperations.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();

std::string LoopMaxAnswer(const std::string& value) {
  return R"({"UserCfgInfoList": [{"UserCfgInfo": [{"strItemName": "SNMP_LOOP_MAX", "strItemValue": ")" + value +
         R"(", "strfileName": "PUBLIC", "strSubSystemName": "ENV"}]}]})";
}

class LoopMax : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ptest::Lines::Get();
    dir = new tolva_test::TempDir();
    ir = new mtest::McServer(*dir);
    ASSERT_NE(ir->Port(), 0);
    CHttpClient::setTrustedCAFile(ir->CertFile());
    std::ofstream(dir->File("app.json")) << R"({"processes": {"pollster_test": {"IR": {"ip": "127.0.0.1", "port": )"
                                         << ir->Port() << "}}}}";
    setenv("PROCESS_NAME", "pollster_test", 1);
    setenv("APP_CONF_FILE", dir->File("app.json").c_str(), 1);
    agent = new ptest::Agent();
    ASSERT_TRUE(agent->Start(10));
    ASSERT_TRUE(ptest::LoadTables());
  }
  static void TearDownTestSuite() {
    delete agent;
    delete ir;
    delete dir;
  }
  static unsigned int LoopMaxOfNewOperation() {
    CUfSnmp f;
    stDevSNMPPara p = agent->Para(1);
    EXPECT_TRUE(ptest::InitFacade(f, p, OPER_GETALL, "LOOP"));
    return f.Impl()->Operation() ? f.Impl()->Operation()->GetLoopMax() : 0;
  }
  static tolva_test::TempDir* dir;
  static mtest::McServer* ir;
  static ptest::Agent* agent;
};
tolva_test::TempDir* LoopMax::dir = nullptr;
mtest::McServer* LoopMax::ir = nullptr;
ptest::Agent* LoopMax::agent = nullptr;

TEST_F(LoopMax, ReadFromTheUserConfiguration) {
  // Unreadable: the default, logged, and asked again by the next operation.
  ir->SetDefault({500, "{}"});
  size_t asked = ir->Requests().size();
  EXPECT_EQ(LoopMaxOfNewOperation(), kDefaultLoopMax);
  EXPECT_TRUE(ptest::Lines::Get().Has("[GetSnmpLoopNum]GetUserCfgInfo SNMP_LOOP_MAX error"));
  EXPECT_GT(ir->Requests().size(), asked);
  const std::vector<mtest::McServer::Seen> seen = ir->Requests();
  EXPECT_EQ(seen.back().path, "/rest/mc/v1/usercfg/quary_usercfg");

  struct Case {
    const char* configured;
    unsigned int used;
  } cases[] = {{"1000", 278528}, {"300000", 300000}, {"278528", 278528}};
  for (const Case& c : cases) {
    CAbstractSnmpOper::ResetLoopMaxCache();
    ir->SetDefault({200, LoopMaxAnswer(c.configured)});
    EXPECT_EQ(LoopMaxOfNewOperation(), c.used) << c.configured;
    // Read once: later operations take the cached value.
    asked = ir->Requests().size();
    EXPECT_EQ(LoopMaxOfNewOperation(), c.used);
    EXPECT_EQ(ir->Requests().size(), asked);
  }
}

TEST_F(LoopMax, AWalkThatNeverEndsStopsAtTheLoopMaximum) {
  CAbstractSnmpOper::ResetLoopMaxCache();
  ir->SetDefault({200, LoopMaxAnswer("278528")});
  CUfSnmp f;
  stDevSNMPPara p = agent->Para(1);
  ASSERT_TRUE(ptest::InitFacade(f, p, OPER_GETALL, "LOOP"));
  // One request fewer than the loop maximum is sent; what was read is dropped.
  EXPECT_EQ(f.SendSnmpRequest(1), kResultGenErr);
  EXPECT_EQ(f.GetRowCount(), 0);
  EXPECT_TRUE(ptest::Lines::Get().Has("please check if device is in a loop. count is 278528, oid is " +
                                      std::string(ptest::kTableBase) + ".8.1.2"));
}

}  // namespace
