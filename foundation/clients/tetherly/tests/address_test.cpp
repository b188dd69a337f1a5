// The local address and FTP/SFTP service an NE must use. This test process
// is the management centre (3001): it serves the node-IP query itself, from
// the table the test sets; the NAT table comes from a stand-in REST service.

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <optional>
#include <vector>

#include "CAsnCmd.h"
#include "CHttpClient.h"
#include "DirectoryMgr.h"
#include "FTPAgent.h"
#include "LocalIpInternal.h"
#include "NELocalIp.h"
#include "PlinthProcess.h"
#include "RestPeer.h"
#include "TetherlyTestEnv.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"

using namespace NEC;
using namespace NEC::detail;
using tetherly_test::RunOnTask;
using tolva_sim::RestPeer;

namespace {

struct Node {
  std::string nms;
  std::optional<std::string> nat;
};

std::mutex g_nodesMutex;
std::map<std::string, std::vector<Node>> g_nodes;  // NE address -> mapping
int g_nodeQueries = 0;

AsnType* NewReq() { return new asn_frame::AsnOctsList(); }
AsnType* NewRsp() { return new asn_frame::AsnFrameGetNodeIPResponse(); }

void OnGetNodeIP(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* list = static_cast<asn_frame::AsnOctsList*>(req);
  auto* out = static_cast<asn_frame::AsnFrameGetNodeIPResponse*>(rsp);
  std::lock_guard<std::mutex> l(g_nodesMutex);
  ++g_nodeQueries;
  const std::string ne = list->First() != nullptr ? std::string(list->First()->c_str(), list->First()->Len()) : "";
  auto it = g_nodes.find(ne);
  if (it == g_nodes.end()) {
    out->result = 100;
    return;
  }
  out->result = 0;
  for (const Node& n : it->second) {
    asn_frame::AsnFrameNodeIP* node = out->nodeIPList.Append();
    node->nmsIP.Set(n.nms);
    if (n.nat) node->natIP->Set(*n.nat);
  }
}

CRegisterAsnCmd_WhenLoadModule g_nodeCmd(CMD_GET_NODE_IP, &NewReq, &NewRsp, 14, nullptr, &OnGetNodeIP, false);

tolva_test::TempDir* g_dir = nullptr;
RestPeer* g_ir = nullptr;
std::string g_natBody = R"({"NatInfoList": []})";
int g_natStatus = 200;

std::string Cipher(const std::string& plain) {
  std::string out;
  ZETOAESCipher::encryptEx(plain, out, ZETOAESCipher::ALGID_AES256_GCM);
  return out;
}

// Deployment file: south addresses, extra members of the process entry
// (load-balancer configuration) and of the root (FTP settings).
void Deploy(const std::string& south, const std::string& processExtra, const std::string& rootExtra = "",
            const std::string& service = "127.0.0.1") {
  tetherly_test::LoadDeploy(g_dir->File("deploy.json"),
                            R"({"system": {"serviceIP": ")" + service + R"(", "southIP": ")" + south +
                                R"("}, "processes": {"ftpnat": {"IR": {"ip": "127.0.0.1", "port": )" +
                                std::to_string(g_ir->Port()) + "}" + processExtra + "}}" + rootExtra + "}");
}

// The process, its stand-in services and files, for every test of this file.
class AddressEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new tolva_test::TempDir();
    ZetoKeyStore::Instance().SetPath(g_dir->File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    g_ir = new RestPeer(true, g_dir->Path());
    ASSERT_NE(0, g_ir->Port());
    CHttpClient::setTrustedCAFile(g_ir->CertFile());
    g_ir->SetHandler([](const RestPeer::Request& r) {
      if (r.path == "/rest/mc/v1/getnatinfolist") return RestPeer::Answer{g_natStatus, g_natBody};
      return RestPeer::Answer{404, "{}"};
    });
    setenv("APP_CONF_FILE", g_dir->File("deploy.json").c_str(), 1);
    setenv("PROCESS_NAME", "ftpnat", 1);
    Deploy("10.0.0.1", "");
    ASSERT_TRUE(tetherly_test::StartProcess(3001));
  }
  void TearDown() override {
    tetherly_test::StopProcess();
    delete g_ir;
    ZetoKeyStore::Instance().SetPath("");
    delete g_dir;
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new AddressEnv());

class AddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ir->ClearRequests();
    std::lock_guard<std::mutex> l(g_nodesMutex);
    g_nodes.clear();
    g_nodeQueries = 0;
  }

  static void Nodes(const std::string& ne, std::vector<Node> nodes) {
    std::lock_guard<std::mutex> l(g_nodesMutex);
    g_nodes[ne] = std::move(nodes);
  }
  static int Local(const std::string& remote, std::string& local) {
    int rc = -99;
    EXPECT_TRUE(RunOnTask([&] { rc = GetLocalIpByRemoteIp(remote, local); }));
    return rc;
  }
};

// Two VIPs, each with pairs; 10.20.0.0/16 is listed under both.
const std::string kLvs = R"(, "LVS_main": {"vips": [
    {"vip": "10.99.0.2", "proxy": [{"networkmask": "255.255.0.0", "targetnetwork": "10.20.0.0"}]},
    {"vip": "10.99.0.1", "proxy": [{"networkmask": "255.255.0.0", "targetnetwork": "10.20.0.0"},
                                   {"networkmask": "255.255.255.0", "targetnetwork": "10.30.1.0"},
                                   {"networkmask": "", "targetnetwork": "10.20.0.0"}]},
    {"vip": "10.99.0.3"}]},
  "LVS": {"vips": [{"vip": "10.66.0.1", "proxy": [{"networkmask": "0.0.0.0", "targetnetwork": "0.0.0.0"}]}]})";

TEST_F(AddressTest, SubnetTest) {
  struct Case {
    std::string target, address, mask;
    int result;
  };
  for (const Case& c : std::vector<Case>{{"10.1.0.0", "10.1.2.3", "255.255.0.0", 0},
                                         {"10.2.0.0", "10.1.2.3", "255.255.0.0", 2},
                                         {"300.1.0.0", "10.1.2.3", "255.255.0.0", 1},
                                         {"10.1.0.0", "10.1.2.3", "255..0.0", 1},
                                         {"10..0.0", "10.1.2.3", "255.255.0.0", 1},
                                         {"10.1.0.0", "10.1.2.300", "255.255.0.0", 1},
                                         {"10.1.0.0", "10.1.2.3", "255.255.0.0.0", 1},
                                         {"10.1.0.0", "10.1.2.3", "255.255.0.", 1},
                                         {"10.1.0.0", "10.1.x.3", "255.255.0.0", 1},
                                         {"10.1.2.0", "10.1.2.3", "255.255.255.0", 0},
                                         {"0.0.0.0", "192.168.7.7", "0.0.0.0", 0}}) {
    EXPECT_EQ(c.result, IsSameSub(c.target, c.address, c.mask)) << c.target << " " << c.address << " " << c.mask;
  }
}

TEST_F(AddressTest, NodeChoiceFromTheNatTable) {
  const std::vector<NatInfo> table = {{"192.168.1.0", "192.168.1.255", "10.0.0.5", "172.16.0.5"},
                                      {"192.168.0.0", "192.168.255.255", "10.0.0.2", ""},
                                      {"10.0.0.0", "10.0.0.9", "10.0.0.3", "x"}};
  asn_frame::AsnFrameGetNodeIPResponse rsp;
  GetOneLocalIpRspFromIpTable(table, "192.168.1.7", rsp);
  ASSERT_EQ(2u, rsp.nodeIPList.size()) << "every covering row adds a node";
  EXPECT_EQ(0, rsp.result);
  std::string out = "unchanged";
  EXPECT_EQ(0, GetNmsIPOrNATIP(out, "10.0.0.2", rsp.nodeIPList));
  EXPECT_EQ("10.0.0.2", out) << "no NAT address: the NMS address";
  EXPECT_EQ(0, GetNmsIPOrNATIP(out, "10.0.0.5", rsp.nodeIPList));
  EXPECT_EQ("172.16.0.5", out);
  out = "unchanged";
  EXPECT_EQ(-1, GetNmsIPOrNATIP(out, "10.0.0.9", rsp.nodeIPList));
  EXPECT_EQ("unchanged", out);
  // A present but empty NAT address is the answer.
  asn_frame::AsnFrameNodeIPList nodes;
  asn_frame::AsnFrameNodeIP* n = nodes.Append();
  n->nmsIP.Set("10.0.0.8");
  n->natIP->Set("");
  EXPECT_EQ(0, GetNmsIPOrNATIP(out, "10.0.0.8", nodes));
  EXPECT_EQ("", out);
  asn_frame::AsnFrameNodeIPList none;
  EXPECT_EQ(0, GetNmsIPOrNATIP(out, "10.1.1.1", none));
  EXPECT_EQ("10.1.1.1", out);
  asn_frame::AsnFrameGetNodeIPResponse bad;
  GetOneLocalIpRspFromIpTable({{"garbage", "also", "1", "2"}}, "10.0.0.1", bad);
  EXPECT_TRUE(bad.nodeIPList.IsEmpty());
}

TEST_F(AddressTest, LocalAddressByNatTableAndLoadBalancer) {
  // The NAT row maps 192.168.1.0/24 to NMS 10.0.0.2 seen as 172.16.0.2.
  g_natBody = R"({"NatInfoList": [{"beginNEIP": "192.168.1.0", "endNEIP": "192.168.1.255", "nmsip": "10.0.0.2",
                                    "natip": "172.16.0.2"}, {"beginNEIP": {"bad": 1}}, 7]})";
  Deploy("10.0.0.1;;10.0.0.2", kLvs);
  std::string local;
  EXPECT_EQ(0, Local("192.168.1.5", local));
  EXPECT_EQ("172.16.0.2", local) << "the second south address matches the node";
  std::vector<RestPeer::Request> seen = g_ir->Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("GET", seen[0].method);

  // No node for the NE: the first south address, then the load balancer:
  // the last matching pair in VIP order wins; "LVS" without "_" is ignored.
  EXPECT_EQ(0, Local("10.20.3.4", local));
  EXPECT_EQ("10.99.0.2", local);
  EXPECT_EQ(0, Local("10.30.1.9", local));
  EXPECT_EQ("10.99.0.1", local);
  EXPECT_EQ(0, Local("10.40.0.1", local));
  EXPECT_EQ("10.0.0.1", local) << "no pair holds the NE";
  Deploy("10.0.0.1;10.0.0.2", R"(, "LVS": {"vips": [{"vip": "10.66.0.1", "proxy": [{"networkmask": "0.0.0.0",
                                 "targetnetwork": "0.0.0.0"}]}]})");
  EXPECT_EQ(0, Local("10.20.3.4", local));
  EXPECT_EQ("10.0.0.1", local);

  // Nodes exist but none has a south address: the first south address.
  Deploy("10.0.0.7;10.0.0.8", kLvs);
  EXPECT_EQ(0, Local("192.168.1.5", local));
  EXPECT_EQ("10.0.0.7", local);

  // No south-bound address at all: -1, emptied, no request.
  g_ir->ClearRequests();
  Deploy("", kLvs, "", "");
  local = "x";
  EXPECT_EQ(-1, Local("192.168.1.5", local));
  EXPECT_EQ("", local);
  EXPECT_TRUE(g_ir->Requests().empty());

  // Unusable NAT answers: the documented code, address unchanged.
  Deploy("10.0.0.1", "");
  for (auto [status, body] : std::vector<std::pair<int, std::string>>{
           {500, R"({"NatInfoList": []})"}, {200, R"({"NatInfoList": [)"}, {200, "not json"}}) {
    g_natStatus = status;
    g_natBody = body;
    local = "kept";
    EXPECT_EQ(LOCALIP_ERR_NATINFO, Local("192.168.1.5", local)) << body;
    EXPECT_EQ("kept", local);
  }
  g_natStatus = 200;
  g_natBody = R"([1, 2])";
  EXPECT_EQ(0, Local("192.168.1.5", local));
  EXPECT_EQ("10.0.0.1", local) << "a root that is no object gives an empty table";
  g_natBody = R"({"NatInfoList": []})";
}

TEST_F(AddressTest, LoadBalancerConfigurationProblemsKeepTheAddress) {
  bool found = true;
  LvsMap lvs;
  Deploy("10.0.0.1", kLvs);
  ASSERT_EQ(0, QueryLvsInfo(found, lvs));
  EXPECT_TRUE(found);
  ASSERT_EQ(3u, lvs.size());
  EXPECT_EQ(2u, lvs["10.99.0.1"].size()) << "the pair without a mask is left out";
  EXPECT_TRUE(lvs["10.99.0.3"].empty()) << "a VIP without pairs is still listed";
  EXPECT_EQ("10.20.0.0", lvs["10.99.0.2"][0].strTargetNetwork);

  tolva_test::WriteFile(g_dir->File("broken.json"), "{ not json");
  setenv("APP_CONF_FILE", g_dir->File("broken.json").c_str(), 1);
  EXPECT_EQ(-1, QueryLvsInfo(found, lvs));
  EXPECT_FALSE(found);
  EXPECT_TRUE(lvs.empty());
  setenv("APP_CONF_FILE", g_dir->File("missing.json").c_str(), 1);
  EXPECT_EQ(-1, QueryLvsInfo(found, lvs));
  tolva_test::WriteFile(g_dir->File("broken.json"), R"({"system": {}})");
  setenv("APP_CONF_FILE", g_dir->File("broken.json").c_str(), 1);
  EXPECT_EQ(-1, QueryLvsInfo(found, lvs));
  setenv("APP_CONF_FILE", g_dir->File("deploy.json").c_str(), 1);
  unsetenv("PROCESS_NAME");
  EXPECT_EQ(-1, QueryLvsInfo(found, lvs));
  setenv("PROCESS_NAME", "ftpnat", 1);
  std::string address = "10.5.5.5";
  setenv("APP_CONF_FILE", g_dir->File("broken.json").c_str(), 1);
  ApplyLvsOverride(address, "10.20.0.1", kIntersectLvs);
  EXPECT_EQ("10.5.5.5", address);
  setenv("APP_CONF_FILE", g_dir->File("deploy.json").c_str(), 1);
}

class FtpTest : public AddressTest {
 protected:
  void SetUp() override {
    AddressTest::SetUp();
    Plinth::GetAllIPEx(m_hostIps);
    if (m_hostIps.empty()) Plinth::GetAllIP(m_hostIps);
    m_root = g_dir->Path() + "/ftproot";
    tolva_test::ChildProcess mk;
    ASSERT_TRUE(mk.Start({"mkdir", "-p", m_root}));
    mk.Wait(10000);
  }
  std::string FtpConf(const std::string& accounts = "", const std::string& root = "") const {
    return R"(, "ftp": {"user": "nemgr", "password": ")" + Cipher("Ftp#Pass1") + R"(", "root": ")" +
           (root.empty() ? m_root : root) + R"(", "ftpPort": 2121, "sftpPort": 2222)" +
           (accounts.empty() ? "" : R"(, "accounts": )" + accounts) + "}";
  }
  int Lookup(int mode, FTPSvcInfo& info, const char* ne, bool listMode) {
    int rc = -99;
    EXPECT_TRUE(RunOnTask([&] {
      rc = mode == 1   ? FTPAgent::GetFTPSvcByNEIP(info, ne, listMode)
           : mode == 2 ? FTPAgent::GetSFTPSvcByNEIP(info, ne, listMode)
                       : FTPAgent::GetCustomSFTPSvcByNEIP(info, ne, listMode);
    }));
    return rc;
  }
  std::list<std::string> m_hostIps;
  std::string m_root;
};

TEST_F(FtpTest, PlatformServiceAddressAmongSouthAddresses) {
  if (m_hostIps.empty()) GTEST_SKIP() << "needs a non-loopback address";
  const std::string host = m_hostIps.front();
  // Only the second south address is one of this host's: it is the candidate.
  Deploy("10.255.0.1;" + host, "", FtpConf());
  FTPSvcInfo info;
  ASSERT_EQ(0, Lookup(1, info, "192.168.3.3", false));
  EXPECT_EQ(host, info.strIPAddress);
  EXPECT_EQ("nemgr", info.strUser);
  EXPECT_EQ("Ftp#Pass1", info.strPassword);
  EXPECT_EQ(m_root, info.strPath);
  EXPECT_EQ(2121, info.iPort);
  EXPECT_EQ(0, info.iLocation);
  EXPECT_EQ(0, info.iState);
  EXPECT_EQ(1, g_nodeQueries) << "one node-IP query to the management centre";
  EXPECT_TRUE(CDirectoryMgr::Instance()->HasDir(m_root));

  // No south address is a host address: all are tried in order against the
  // NE's mapping; the match gives its NAT address. SFTP port for mode 2.
  Deploy("10.255.0.1;10.255.0.2", "", FtpConf());
  Nodes("192.168.3.4", {{"10.255.0.2", std::string("172.16.9.9")}});
  FTPSvcInfo sftp;
  ASSERT_EQ(0, Lookup(2, sftp, "192.168.3.4", false));
  EXPECT_EQ("172.16.9.9", sftp.strIPAddress);
  EXPECT_EQ(2222, sftp.iPort);

  // A mapping none of the candidates has: -1, record unchanged.
  Nodes("192.168.3.5", {{"10.9.9.9", std::nullopt}});
  FTPSvcInfo none;
  EXPECT_EQ(-1, Lookup(1, none, "192.168.3.5", false));
  EXPECT_EQ(-1, none.iPort);
  EXPECT_EQ("", none.strUser);

  // Only "0.0.0.0" candidates: 0 and the record unchanged.
  Deploy("0.0.0.0;0.0.0.0", "", FtpConf());
  FTPSvcInfo zero;
  EXPECT_EQ(0, Lookup(1, zero, "192.168.3.3", false));
  EXPECT_EQ(-1, zero.iPort);

  // No FTP configuration at all: -1.
  Deploy("10.255.0.1", "");
  FTPSvcInfo missing;
  EXPECT_EQ(-1, Lookup(1, missing, "192.168.3.3", false));
  EXPECT_EQ(-1, missing.iPort);
}

TEST_F(FtpTest, OneCandidateOnASingleAddressHostGoesThroughTheLoadBalancer) {
  if (m_hostIps.size() != 1) GTEST_SKIP() << "needs a host with exactly one address";
  Deploy("10.255.0.7", kLvs, FtpConf());
  FTPSvcInfo info;
  ASSERT_EQ(0, Lookup(1, info, "10.30.1.4", false));
  EXPECT_EQ("10.99.0.1", info.strIPAddress) << "the VIP whose network holds the NE";
  FTPSvcInfo plain;
  ASSERT_EQ(0, Lookup(1, plain, "10.77.0.1", false));
  EXPECT_EQ(m_hostIps.front(), plain.strIPAddress) << "no VIP for the NE: the host address";
}

TEST_F(FtpTest, ListModeReportsTheNatAddresses) {
  Deploy("10.255.0.1;10.255.0.2", "", FtpConf());
  Nodes("192.168.5.5",
        {{"10.0.0.1", std::string("172.16.0.1")}, {"10.0.0.2", std::nullopt}, {"10.0.0.3", std::string("172.16.0.3")}});
  FTPSvcInfo info;
  ASSERT_EQ(0, Lookup(2, info, "192.168.5.5", true));
  EXPECT_EQ("172.16.0.1,172.16.0.3", info.strIPAddress);
  EXPECT_EQ(2222, info.iPort);
  EXPECT_EQ("Ftp#Pass1", info.strPassword);
  FTPSvcInfo unmapped;
  ASSERT_EQ(0, Lookup(1, unmapped, "192.168.5.6", true));
  EXPECT_EQ("", unmapped.strIPAddress);
  EXPECT_EQ(2121, unmapped.iPort);
  EXPECT_EQ(0, unmapped.iState);
}

TEST_F(FtpTest, CustomSftpAccount) {
  const std::string pwd = Cipher("Sftp!Pass");
  for (const std::string& path : {std::string("/ftp"), std::string("/ftp/")}) {
    Deploy("10.255.0.1;10.255.0.2", "",
           FtpConf(R"([{"accountName": "Local SFTP Account", "sftpUserName": "old", "sftpPort": 1},
                       {"accountName": "Other", "sftpUserName": "nobody", "sftpPort": 3},
                       {"accountName": "Local SFTP Account", "sftpUserName": "nesftp", "sftpPassword": ")" +
                   pwd + R"(", "sftpPort": 2022, "path": ")" + path + R"(", "workPath": "pnp"}])"));
    FTPSvcInfo info;
    ASSERT_EQ(0, Lookup(3, info, "192.168.6.6", true)) << path;
    EXPECT_EQ("nesftp", info.strUser) << "the last account of that name wins";
    EXPECT_EQ("Sftp!Pass", info.strPassword);
    EXPECT_EQ("/ftp/pnp", info.strPath) << path;
    EXPECT_EQ(2022, info.iPort);
    FTPSvcInfo chosen;
    ASSERT_EQ(0, Lookup(3, chosen, "192.168.6.6", false));
    EXPECT_EQ("10.255.0.1", chosen.strIPAddress);
    EXPECT_FALSE(CDirectoryMgr::Instance()->HasDir("/ftp/pnp")) << "a directory that is not there is not remembered";
  }
  // Without such an account: the platform service with the SFTP port.
  Deploy("10.255.0.1", "", FtpConf(R"([{"accountName": "Other", "sftpPort": 3}])"));
  FTPSvcInfo other;
  ASSERT_EQ(0, Lookup(3, other, "192.168.6.6", true));
  EXPECT_EQ("nemgr", other.strUser);
  EXPECT_EQ(2222, other.iPort);
  Deploy("10.255.0.1", "", FtpConf());
  FTPSvcInfo noAccounts;
  ASSERT_EQ(0, Lookup(3, noAccounts, "192.168.6.6", true));
  EXPECT_EQ(2222, noAccounts.iPort);
}

TEST(DirectoryBuffer, RemembersEnterableDirectoriesOnly) {
  tolva_test::TempDir dir;
  CDirectoryMgr* mgr = CDirectoryMgr::Instance();
  EXPECT_EQ(0, mgr->CDAction(dir.Path()));
  EXPECT_EQ(-1, mgr->CDAction(dir.File("none")));
  tolva_test::WriteFile(dir.File("file"), "x");
  EXPECT_EQ(-1, mgr->CDAction(dir.File("file")));
  mgr->CDDir(dir.Path());
  EXPECT_TRUE(mgr->HasDir(dir.Path()));
  mgr->CDDir(dir.File("none"));
  EXPECT_FALSE(mgr->HasDir(dir.File("none")));
}

}  // namespace
