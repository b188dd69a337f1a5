// The module in a service process of its own: tolva-launch with the test boot
// library (task manager 1) over a private NATS server and the
// management-centre database on SQLite or PostgreSQL; commands come from this
// test process.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TEVerdanRecord.h"
#include "TestSupport.h"
#include "Verdan.h"
#include "ZetoAppMgr.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asnverdan.h"
#include "qinventorynm.h"
#include "udao.h"

namespace {

constexpr uint16_t kProc = 3010;

struct Proc {
  tolva_test::ChildProcess child;
  std::string log;
  int handle = 0;
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy) {
    const std::string ready = dir.File("verdan.ready");
    log = dir.File("verdan.log");
    if (!child.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "svc3010", "svctestboot"},
                     {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "SVCBOOT_PROC=" + std::to_string(kProc),
                      "SVCBOOT_MODULES=verdan", "PROCESS_NAME=svc3010", "SVCBOOT_TMS=1:2", "SVCBOOT_READY=" + ready,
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

// The answer's error code (that of the failure when none came), or -1.
int64_t Send(const Proc& p, uint32_t code, AsnType& req) {
  std::string enc;
  if (!AsnEncode(req, enc)) return -1;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = kProc;
  m->m_usDstHandle = static_cast<uint16_t>(p.handle);
  m->m_ucDstTmId = 1;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20);
  if (answer == nullptr) return -1;
  const int64_t err = answer->m_ulErrorCode;
  delete answer;
  return err;
}

class ServiceProcess : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(nats.Start());
    deploy = dir.File("deploy.json");
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), dir.Path() + "/db",
                                                          "\"nats\": { \"url\": \"" + nats.Url() + "\" }");
    if (!why.empty()) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
      GTEST_SKIP() << "back end not tested: " << why;
    }
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("verdan", 0));
    ASSERT_EQ(0u, TEVerdanDBAccess::CreateTable());
    dao::CSqlSession s;
    dao::CExecResult r;
    ASSERT_TRUE(
        s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "delete from MCDB..tbl_Verdan", dao::no_param, r).IsOK());
    ASSERT_TRUE(proc.Start(dir, deploy)) << tolva_test::ReadFile(proc.log);
    ASSERT_TRUE(InitProcessEnv(3312, nullptr, false, 0, nullptr, true));
  }
  void TearDown() override { ZetoAppMgr::Destroy(); }
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path(), true};
  std::string deploy;
  Proc proc;
};

TEST_P(ServiceProcess, TheModuleServesItsTable) {
  // Commands of the table answer from this process.
  AsnNullReq list;
  EXPECT_EQ(0, Send(proc, 11534894, list)) << tolva_test::ReadFile(proc.log);
  AsnGetNMAttribReq read;
  read.id = 1;
  EXPECT_EQ(0, Send(proc, 11534893, read));
  qinventorynm::QAsnGetOSInfoReq os;
  EXPECT_EQ(0, Send(proc, 2621488, os));
  EXPECT_TRUE(proc.child.Running());
}

INSTANTIATE_TEST_SUITE_P(Backends, ServiceProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
