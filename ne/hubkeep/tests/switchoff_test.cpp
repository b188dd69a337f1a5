// With the statement switch off: the EM-process query runs nothing and
// answers 0, the client table is not written, and the equivalent-NE resource
// answers 200 without touching the table; the backup flag still runs its
// statements; a partition-rule replacement traces its rules and answers 0
// without touching the table; the public EM processes of an owner are an
// empty list without an error trace.
#include <cstdio>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "CMCStoreProc.h"
#include "CmdMSG.h"
#include "HubkeepClients.h"
#include "HubkeepCommands.h"
#include "HubkeepDeploy.h"
#include "HubkeepFrame.h"
#include "HubkeepNemgrState.h"
#include "HubkeepRest.h"
#include "HubkeepTestEnv.h"
#include "ModuleMgr.h"
#include "ModuleTestSupport.h"
#include "PlinthLog.h"
#include "TrapServer.h"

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

// The statement is not run and none takes its place: an owner with a public
// EM process in the table still gets an empty list, and no database error
// is traced.
TEST_P(SwitchOff, PublicEmProcessesOfAnOwnerAreAnEmptyList) {
  Sql("insert into MCDB..tbl_RegPublicEMProcTable(ownerEMProcType, ownerEMProcHandle, publicEMProcType, "
      "publicEMProcHandle) values (3040, 1, 3041, 1)");
  tolva_test::CaughtLines lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) { lines.Add(text); });
  asn_frame::AsnFrameProcID owner;
  owner.procType = 3040;
  owner.procHandle = 1;
  asn_frame::AsnFrameProcIDList list;
  Hubkeep::OnAsnCmd_11534345(&owner, &list, nullptr);
  Plinth::SetLogTap(nullptr);
  EXPECT_EQ(0u, list.Count());
  EXPECT_FALSE(lines.Has("getpubemByOwner failed! DB OperFailed! errcode"));
  Sql("delete from MCDB..tbl_RegPublicEMProcTable");
}

// The monitored NE-manager processes are read whatever the switch says.
TEST_P(SwitchOff, MonitoredProcessesAreReadAtStart) {
  Sql("insert into MCDB..tbl_MoniNEMgrProc values (3017, 4)");
  ASSERT_EQ(0u, Hubkeep::TNEMgrState::Instance()->init());
  bool found = false;
  for (const Hubkeep::NEMgrStateRec& r : Hubkeep::TNEMgrState::Instance()->Records())
    found = found || (r.procID.GetProcType() == 3017 && r.procID.GetHandle() == 4 && r.state == 0);
  EXPECT_TRUE(found);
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

TEST_P(SwitchOff, ARuleReplacementTracesItsRulesAndAnswersZero) {
  static bool started = false;
  if (!started) {
    started = true;
    ASSERT_TRUE(tolva_test::StartProcess(3001, {{1, 2}, {202, 3}}));
    Plinth::Init();
    ModuleObject* m = ModuleMgr::Instance()->FindModule("hubkeep");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
  }
  Sql("insert into MCDB..tbl_NEPartitionRule(iProcType, iProcHandle, iRuleType, iBeginValue, iEndValue) "
      "values (1, 1, 1, 5, 6)");
  uint32_t user = 0;
  const std::string token = Token(&user);
  Grant(user, 4193224, 201, 100);
  q_nedeployment::QAsnSetPartitionRuleReq set;
  for (int handle : {1, 2}) {
    q_nedeployment::QAsnPartitionRule* r = set.oRuleList.Append();
    r->procID = 3000;
    r->procHandle = handle;
    r->iRuleType = 0;
    r->iBeginValue = 0x0A000001;
    r->iEndValue = 0x0A0000FF;
  }
  tolva_test::CaughtLines lines;
  Plinth::SetLogTap([&](int, unsigned int, const std::string& text) { lines.Add(text); });
  std::string bytes;
  AsnEncode(set, bytes, 1 << 20);
  CmdMSG* m = tolva_test::NewRequestToSelf(4193224, bytes, 10);
  tolva_test::SetClientToken(m, token);
  const auto answers = tolva_test::SendForAnswers(m, 5000, 1);
  Plinth::SetLogTap(nullptr);
  ASSERT_EQ(1u, answers.size());
  q_nedeployment::QAsnSetPartitionRuleRsp rsp;
  ASSERT_NE(0, AsnDecode(rsp, reinterpret_cast<const char*>(answers[0]->Body()),
                         static_cast<long>(answers[0]->BodyLen())));
  EXPECT_EQ(0, rsp.iErrorCode.Value());
  size_t traced = 0;
  for (int handle : {1, 2})
    traced += lines.With("FRAMECMDCODE_SET_NEPARTITION_RULE. procid: 3000, prochandle: " + std::to_string(handle) +
                         ", ruletype: 0, beginvalue: 167772161, endvalue: 167772415").size();
  EXPECT_EQ(2u, traced);
  // Neither the clear nor the inserts ran.
  EXPECT_EQ(std::vector<std::string>{"1|1|1|5|6"},
            Rows("select iProcType, iProcHandle, iRuleType, iBeginValue, iEndValue from MCDB..tbl_NEPartitionRule"));
  Sql("delete from MCDB..tbl_NEPartitionRule");
}

HUBKEEP_BOTH_BACKENDS(SwitchOff);
