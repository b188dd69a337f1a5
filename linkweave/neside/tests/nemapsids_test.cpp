// The NE id maps and the NE export records of the fibre scripts against the
// IS service (host module "neam", its tables on each back end, served on
// this process's web server), the management-centre stand-in with this
// process as the NE managers (process 178) for the names, and the resource
// service stand-in (tolva-sim-ir) for the addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "FiberInvRestAgent.h"
#include "FiberNeMaps.h"
#include "InvRestAgent.h"
#include "LinkweavePeers.h"
#include "ModuleMgr.h"
#include "NETPIsQuery.h"
#include "NeManagerSuite.h"
#include "NeamService.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "qinventoryne.h"

namespace {

// In decimal these are 3145729, 3145730, 3145731 and 3145740, the form used in the network
// description and in the generated names.
constexpr uint64_t NE_A = 0x300001, NE_B = 0x300002, NE_C = 0x300003, NE_X = 0x30000C;

// Answers an NE name request by echoing each asked id as "name-" plus its decimal value, so NE_A
// becomes "name-3145729" and a name in a record shows which NE was asked for.
int NameManager(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  qinventoryne::QAsnGetNeNameReq q;
  AsnDecode(q, std::string(reinterpret_cast<const char*>(req->Body()), req->BodyLen()));
  qinventoryne::QAsnGetNeNameRsp rsp;
  for (const auto& id : q.neIDList) {
    qinventoryne::QAsnNeName* n = rsp.neNameList.Append();
    n->neID = id.Value();
    n->neName = "name-" + std::to_string(id.Value());
  }
  rsp.errInfo->result = 0;
  AsnEncode(rsp, answer);
  return 0;
}

// NE_A and NE_X have addresses, NE_B none; NE_X is unknown to the IS service.
const char* const kIrNetwork = R"({
  "neTypes": { "adm": { "neType": 21, "domains": [1] } },
  "nes": [ { "neID": 3145729, "name": "ADM-A", "type": "adm", "ip": "192.0.2.1" },
           { "neID": 3145730, "name": "ADM-B", "type": "adm" },
           { "neID": 3145740, "name": "ADM-X", "type": "adm", "ip": "192.0.2.9" } ]
})";

// Runs each test once per database back end. The NE manager and the resource service child are
// started once for the suite, while deploy files, configuration and stored id pairs are set up
// anew for each test.
class NeIdMaps : public lwtest::NeManagerSuite<::testing::TestWithParam<std::string>> {
 protected:
  static void SetUpTestSuite() {
    StartSuite(FIBER_CP_ONE_PROC);
    ZetoTaskCreator::Instance()->RegisterRawCmd(FIBER_CMD_GET_NE_NAME, 8, nullptr, &NameManager);
    // NE_X is left out: process 178 does not manage it, so its record can come only from the
    // resource service.
    ManageNes(178, {NE_A, NE_B, NE_C});

    // The file has to exist before the child starts, as its path is passed on the command line.
    tolva_test::WriteFile(s_dir.File("network.json"), kIrNetwork);
    s_irPort = tolva_test::FreePort();
    s_ir.reset(new tolva_test::ChildProcess());
    ASSERT_TRUE(s_ir->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_irPort), "--network",
                             s_dir.File("network.json")}));
    // The child needs time to open its port; a query sent earlier would find no listener.
    ASSERT_TRUE(tolva_test::WaitForPort(s_irPort, 10000));
    GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(s_irPort));
  }
  // Hides the base suite's function of the same name, so that one is called explicitly at the end.
  // The agent's URL is emptied first, so it no longer points to the stopped child.
  static void TearDownTestSuite() {
    GetInvEmfRestAgent().SetBaseURL("");
    lwtest::StopAll({&s_ir});
    NeManagerSuite::TearDownTestSuite();
  }

  void SetUp() override {
    // Static, so the port is picked once and every test of both back ends writes the same one into
    // its deploy files.
    static const int webPort = tolva_test::FreePort();
    const std::string nats = R"("nats": {"url": ")" + s_nats->Url() + R"("})";
    const std::string web = R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(webPort) + "}";
    // "web" is where this process listens and "rest" is where its client looks for the IS service;
    // the client reaches the service only when both ports agree.
    auto rest = [](int port) { return R"("rest": {"url": "http://127.0.0.1:)" + std::to_string(port) + R"("})"; };
    m_deploy = m_dir.File("deploy.json");
    m_broken = m_dir.File("deploy-broken.json");
    const std::string why = tolva_test::WriteDbDeployFile(m_deploy, GetParam(), m_dir.Path() + "/db",
                                                          nats + ", " + web + ", " + rest(webPort));
    // Differs from the working file only in the "rest" port, a free one with no listener, so just
    // the calls to the IS service fail.
    tolva_test::WriteDbDeployFile(m_broken, GetParam(), m_dir.Path() + "/db",
                                  nats + ", " + web + ", " + rest(tolva_test::FreePort()));
    if (tolva_test::ServiceMissing(why)) return;
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_deploy));
    ModuleObject* module = ModuleMgr::Instance()->FindModule("neam");
    ASSERT_NE(nullptr, module);
    // Init comes after the load because the database settings are in the deploy file just loaded.
    // Clear then removes pairs an earlier test may have stored.
    ASSERT_EQ(0, module->Init());
    ASSERT_EQ(0, neam::Clear());
  }
  // Goes back to the suite's own configuration, which also undoes Break().
  void TearDown() override { ZETOcommon::SysConfReader::Instance()->LoadFromFile(s_nats->WriteDeployFile()); }

  // Swaps the configuration only. Pairs stored before the call remain, so a failure afterwards is
  // one of transport and not of an empty store.
  void Break() { ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_broken)); }

  tolva_test::TempDir m_dir;
  std::string m_deploy, m_broken;

  // The port is kept beside the process so that a test which redirects the agent can point it
  // back.
  static std::unique_ptr<tolva_test::ChildProcess> s_ir;
  static int s_irPort;
};
std::unique_ptr<tolva_test::ChildProcess> NeIdMaps::s_ir;
int NeIdMaps::s_irPort = 0;

using IdMap = std::map<uint64_t, uint64_t>;

TEST_P(NeIdMaps, BothMapsFromTheIdPairsOfTheService) {
  // NE_C shares the physical id of NE_B: the reverse map keeps the later NE.
  for (auto p : std::vector<std::pair<uint64_t, uint64_t>>{{NE_A, 0x4000001}, {NE_B, 5}, {NE_C, 5}})
    ASSERT_EQ(0, neam::PutPhyID(p.first, p.second));
  ASSERT_EQ(0, neam::PutPhyID(NE_A, 0x4000011));  // replaced
  std::vector<NETP::DevIDPhyID> pairs;
  ASSERT_EQ(0u, NETP::GetDevIDPhyIDPairFromIS(pairs));
  // Four puts give three pairs, since the second put for NE_A replaced its first.
  ASSERT_EQ(3u, pairs.size());

  // Entries of other keys stay, those of the service's NEs are overwritten.
  IdMap physical{{NE_B, 99}, {7, 1}};
  std::map<std::string, uint64_t> ips{{"192.0.2.77", 7}};
  ASSERT_EQ(0u, NeDBaccess::GetPhyIDMap(physical, &ips));
  EXPECT_EQ((IdMap{{7, 1}, {NE_A, 0x4000011}, {NE_B, 5}, {NE_C, 5}}), physical);
  EXPECT_EQ((std::map<std::string, uint64_t>{{"192.0.2.77", 7}}), ips) << "the IP map is not filled";

  IdMap logical{{1, 2}};
  ASSERT_EQ(0u, NeDBaccess::GetLogicIDMap(logical, nullptr));
  // Three pairs give two new entries: physical id 5 belongs to NE_B and NE_C, and a map holds one
  // value per key.
  EXPECT_EQ((IdMap{{1, 2}, {0x4000011, NE_A}, {5, NE_C}}), logical);

  // No NE known: success, nothing changed.
  ASSERT_EQ(0, neam::Clear());
  // The reverse map is passed here merely as a filled map, to show that an empty answer does not
  // clear it.
  ASSERT_EQ(0u, NeDBaccess::GetPhyIDMap(logical, nullptr));
  EXPECT_EQ((IdMap{{1, 2}, {0x4000011, NE_A}, {5, NE_C}}), logical);
}

TEST_P(NeIdMaps, NoServiceFailsAndLeavesTheMapsAsTheyWere) {
  ASSERT_EQ(0, neam::PutPhyID(NE_A, 0x4000001));
  Break();
  IdMap physical{{NE_B, 9}}, logical{{9, NE_B}};
  EXPECT_EQ(static_cast<unsigned long>(NETP::NETP_ERR_TRANSFER), NeDBaccess::GetPhyIDMap(physical, nullptr));
  EXPECT_EQ(static_cast<unsigned long>(NETP::NETP_ERR_TRANSFER), NeDBaccess::GetLogicIDMap(logical, nullptr));
  EXPECT_EQ((IdMap{{NE_B, 9}}), physical);
  EXPECT_EQ((IdMap{{9, NE_B}}), logical);
  std::map<uint64_t, NeScriptInfo> records;
  // The resource service still runs and knows addresses, yet a failed id query ends the whole call
  // with its code and no records.
  EXPECT_EQ(static_cast<uint32_t>(NETP::NETP_ERR_TRANSFER), GetNeScriptInfoMap(records).m_ulRetCode);
  EXPECT_TRUE(records.empty());
}

TEST_P(NeIdMaps, ExportRecordsJoinIdsNamesAndAddresses) {
  // NE_A is named by its NE manager (bit 26), NE_B is not; NE_C has no
  // physical id; NE_X is known only to the resource service.
  ASSERT_EQ(0, neam::PutPhyID(NE_A, 0x4000001));
  // Bit 26 is 0x4000000: it is set in 0x4000001 and clear in 5, so only NE_A's name is asked for.
  ASSERT_EQ(0, neam::PutPhyID(NE_B, 5));
  std::map<uint64_t, NeScriptInfo> records;
  const VUDO_script::TESingleReturn r = GetNeScriptInfoMap(records);
  ASSERT_EQ(0u, r.m_ulRetCode);
  EXPECT_TRUE(r.m_strText1.empty() && r.m_strText2.empty());
  struct Want {
    uint64_t ne, phy;
    const char *name, *ip;
  };
  // The records are the union of both sources: NE_A and NE_B have stored ids, NE_X has an address,
  // and NE_C is in neither and gets none.
  const std::vector<Want> want = {{NE_A, 0x4000001, "name-3145729", "192.0.2.1"},
                                  {NE_B, 5, "", ""},  // "NOIP"
                                  {NE_X, 0, "", "192.0.2.9"}};
  ASSERT_EQ(want.size(), records.size());
  for (const Want& w : want) {
    ASSERT_EQ(1u, records.count(w.ne)) << w.ne;
    const NeScriptInfo& got = records.at(w.ne);
    EXPECT_EQ(w.phy, got.m_ulPhyID) << w.ne;
    EXPECT_EQ(w.name, got.m_strName) << w.ne;
    EXPECT_EQ(w.ip, got.m_strIP) << w.ne;
  }

  // Without the resource service the ids and names still come.
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(tolva_test::FreePort()));
  records.clear();
  EXPECT_EQ(0u, GetNeScriptInfoMap(records).m_ulRetCode);
  // Restored before the next ASSERT, which would leave the test at once on failure and keep the
  // dead URL for the other back end.
  GetInvEmfRestAgent().SetBaseURL("http://127.0.0.1:" + std::to_string(s_irPort));
  // NE_X drops out because only the resource service knew it.
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ("name-3145729", records.at(NE_A).m_strName);
  EXPECT_EQ("", records.at(NE_A).m_strIP);
}

INSTANTIATE_TEST_SUITE_P(Backends, NeIdMaps, ::testing::ValuesIn(tolva_test::DbBackends()));

}  // namespace
