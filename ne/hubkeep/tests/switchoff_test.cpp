// With the statement switch off: the EM-process query runs nothing and
// answers 0, the client table is not written, and the equivalent-NE resource
// answers 200 without touching the table; the backup flag still runs its
// statements.
#include <cstdio>
#include <string>
#include <vector>

#include "CMCStoreProc.h"
#include "HubkeepClients.h"
#include "HubkeepRest.h"
#include "HubkeepTestEnv.h"

using hktest::HubkeepDbTest;

namespace {
const bool g_tables = hktest::ShipCommandTable();
}  // namespace

class SwitchOff : public HubkeepDbTest {
 protected:
  std::string Extra() const override { return R"("udao": {"IsEnableXDAOCode": "0"})"; }
};

TEST_P(SwitchOff, NamedStatementsStayUntouched) {
  Sql("insert into MCDB..tbl_NEMgrCapacity values (3010, 1, 100)");
  std::vector<CMCStoreProc::s_ProcInfo> procs{CMCStoreProc::s_ProcInfo(1, 1)};
  EXPECT_EQ(0u, CMCStoreProc::GetEMProcByProcType(3010, procs));
  EXPECT_EQ(1u, procs.size());
  Sql("drop table MCDB..tbl_MoniNEMgrProc");  // would fail if queried
  EXPECT_EQ(0u, CMCStoreProc::GetEMProcByProcType(3010, procs));

  Hubkeep::MCClientList().clear();
  Hubkeep::AddClient(4005, 1);
  EXPECT_EQ(1u, Hubkeep::GetClients().size());
  EXPECT_TRUE(Rows("select iProcType from MCDB..tbl_HubkeepClient").empty());
  Sql("insert into MCDB..tbl_HubkeepClient values (4006, 1)");
  EXPECT_EQ(0u, Hubkeep::LoadClients());
  EXPECT_TRUE(Hubkeep::GetClients().empty());  // no rows read

  EXPECT_EQ(0u, CMCStoreProc::SetupDbBackupFlag());
  EXPECT_EQ(std::vector<std::string>{"1"}, Rows("select iFlag from MCDB..tbl_DbBackupFlag"));
}

TEST_P(SwitchOff, RestAnswers200WithoutWriting) {
  Hubkeep::RegInvQueryRest();
  Sql("insert into MCDB..NETypeEquNE values (12, 1, 1)");
  uint32_t user = 0;
  const std::string token = Token(&user);
  Grant(user, Hubkeep::kEqualNeNumCmd, 201, 321);
  const std::string base = "http://127.0.0.1:" + std::to_string(WebPort()) + "/rest/mc/v1/equalnenum";
  tolva_test::WriteFile(m_dir.File("in.json"), R"([{"EquipmentType": 13, "EquNum": 1, "EquAsonNENum": 1}])");
  struct Call {
    std::vector<std::string> args;
  } calls[] = {
      {{"-X", "POST", "--data-binary", "@" + m_dir.File("in.json"), base}},
      {{"-X", "DELETE", base + "/12"}},
  };
  for (const Call& c : calls) {
    std::vector<std::string> argv{"curl", "-s",           "-o", "/dev/null",
                                  "-w",   "%{http_code}", "-H", "x-user-token: " + token};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::remove(m_dir.File("code.txt").c_str());  // the child's log is appended to
    tolva_test::ChildProcess p;
    ASSERT_TRUE(p.Start(argv, {}, m_dir.File("code.txt")));
    ASSERT_EQ(0, p.Wait(30000));
    EXPECT_EQ("200", tolva_test::ReadFile(m_dir.File("code.txt")));
  }
  EXPECT_EQ(std::vector<std::string>{"12|1|1"},
            Rows("select EquipmentType, EquNum, EquAsonNENum from MCDB..NETypeEquNE"));
}

HUBKEEP_BOTH_BACKENDS(SwitchOff);
