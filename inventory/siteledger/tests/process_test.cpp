// The module in an inventory process of its own: tolva-launch with the test
// boot library over a private NATS server and an SQLite database; commands
// come from this test process. The install root holds no resource file, so
// Init runs without one.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "asninventorymgr.h"
#include "udao.h"

namespace {

struct Proc {
  tolva_test::ChildProcess child;
  std::string log;
  int handle = 0;
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy) {
    const std::string ready = dir.File("3023.ready");
    log = dir.File("3023.log");
    if (!child.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "svc3023", "svctestboot"},
                     {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=3023",
                      "SVCBOOT_MODULES=invcore,siteledger", "SVCBOOT_TMS=1:2,243:1", "SVCBOOT_READY=" + ready,
                      "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                     log))
      return false;
    for (int i = 0; i < 600 && !tolva_test::FileExists(ready); ++i) {
      if (!child.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!tolva_test::FileExists(ready)) return false;
    handle = std::atoi(tolva_test::ReadFile(ready).c_str());
    return true;
  }
  ~Proc() {
    child.Signal(SIGTERM);
    if (child.Wait(10000) < 0) child.Kill();
  }
};

template <class Rsp>
bool Send(const Proc& p, uint32_t code, int tm, AsnType& req, Rsp& rsp) {
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = 3023;
  m->m_usDstHandle = static_cast<uint16_t>(p.handle);
  m->m_ucDstTmId = static_cast<uint8_t>(tm);
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  if (!ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20) || answer == nullptr) return false;
  bool ok = AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
  delete answer;
  return ok;
}

TEST(InventoryProcess, ServesSitesOverTheTransport) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string deploy = dir.File("deploy.json");
  ASSERT_EQ("", tolva_test::WriteDbDeployFile(deploy, "sqlite", dir.Path() + "/db",
                                              "\"nats\": { \"url\": \"" + nats.Url() + "\" }"));
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  {
    // The tables come with the installation; here from the shipped statement,
    // whose catalogue the module registers when it loads.
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("siteledger", 0));
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("SiteledgerTablesDAO::Create__ExecSql", dao::no_param).IsOK());
  }
  Proc inventory;
  ASSERT_TRUE(inventory.Start(dir, deploy)) << tolva_test::ReadFile(inventory.log);
  ASSERT_TRUE(InitProcessEnv(3312, nullptr, false, 0, nullptr, true));

  asninventorymgr::AsnInventorySiteNewReq create;
  create.oInventorySiteLst.Append()->strSiteName = "Hall 1";
  create.oInventorySiteLst.Append()->strSiteName = "Hall 1";
  asninventorymgr::AsnInventorySiteNewRsp created;
  ASSERT_TRUE(Send(inventory, 11534643, 1, create, created)) << tolva_test::ReadFile(inventory.log);
  EXPECT_EQ(0, created.erroResult->result.get()->Value());
  ASSERT_EQ(1u, created.oAsnInventorySiteList.Count());
  EXPECT_EQ(1, created.oAsnInventorySiteList.First()->iSiteID.Value());
  ASSERT_EQ(1u, created.erroResult->errList.Count());
  EXPECT_EQ(0x42008151, created.erroResult->errList.First()->errCode.Value());

  // A body that does not decode is answered with an error; the process serves on.
  {
    const std::string garbage = "\x30\x85\xff\x01";
    CmdMSG* m = ZetoMakeCmdMsg(garbage.data(), garbage.size());
    m->m_ulCmdCode = 11534643;
    m->m_usDstProcId = 3023;
    m->m_usDstHandle = static_cast<uint16_t>(inventory.handle);
    m->m_ucDstTmId = 1;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20);
    EXPECT_TRUE(!ok || answer == nullptr || answer->m_ulErrorCode != 0);
    delete answer;
  }

  asninventorymgr::AsnInventorySiteQueryReq query;
  asninventorymgr::AsnInventorySiteQueryRsp found;
  ASSERT_TRUE(Send(inventory, 11534646, 1, query, found));
  ASSERT_EQ(1u, found.oAsnInventorySiteList.Count());
  EXPECT_EQ("Hall 1", found.oAsnInventorySiteList.First()->strSiteName.str());
  ZetoAppMgr::Destroy();
}

TEST(InventoryProcess, LibraryExportsOneMarkerPerCommand) {
  const std::string lib = tolva_test::LibraryDir() + "/libsiteledger.so";
  FILE* p = popen(("nm -D --defined-only " + lib).c_str(), "r");
  ASSERT_NE(nullptr, p);
  std::set<std::string> markers;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    const size_t at = s.find("cmdcode___");
    if (at != std::string::npos) markers.insert(s.substr(at, s.find_first_of("\r\n", at) - at));
  }
  pclose(p);
  EXPECT_EQ(31u, markers.size());
  for (const char* m : {"cmdcode___11534643", "cmdcode___11534703", "cmdcode___2621541", "cmdcode___11538423"})
    EXPECT_EQ(1u, markers.count(m)) << m;
}

}  // namespace
