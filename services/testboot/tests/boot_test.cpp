// The service modules in processes of their own, started with tolva-launch
// over a private NATS server: the inventory process with "patron", the
// clock-view process with the clock modules and "tessic", the profile process
// with "pimble" (its resources answer once its 10 s timer fired) and a
// process that links the synchronisation state (command 11537870 on TM 200).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "NETPHttpMsg.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "qnesyncstate.h"

namespace {

// All processes of the test get the same deploy file and directory, so they share one NATS server
// and one database; they differ in number, module list and task managers. An empty `tms` creates
// no task manager, because Bootstrap's loop over the items then has nothing to read.
struct Proc : tolva_test::SvcBootProcess {
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, int number, const std::string& modules,
             const std::string& tms) {
    return SvcBootProcess::Start(
        number, dir, std::to_string(number),
        {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "FILE_PUB_ROOT=" + dir.Path() + "/pub",
         "SVCBOOT_MODULES=" + modules, "SVCBOOT_TMS=" + tms});
  }
};

// Only the status code counts here, not the result of the send: the test takes 0 as "nothing
// answered" and 405 as "the path is registered but refuses this method".
long Status(int port, const std::string& method, const std::string& path) {
  NETP::SendHttpMsgReqStruct req(method, "svcboot-test", 5);
  req.strURL = "http://127.0.0.1:" + std::to_string(port) + path;
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  return rsp.lStatusCode;
}

TEST(ServiceProcesses, StartAndServe) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const int port = tolva_test::FreePort();
  const std::string deploy = dir.File("deploy.json");
  ASSERT_EQ("", tolva_test::WriteDbDeployFile(
                    deploy, "sqlite", dir.Path() + "/db",
                    "\"nats\": { \"url\": \"" + nats.Url() +
                        "\" }, \"web\": {\"bind\": \"127.0.0.1\", \"port\": " + std::to_string(port) + "}"));
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));

  Proc inventory, clock, profile, nemgr;
  ASSERT_TRUE(inventory.Start(dir, deploy, 3023, "patron", "")) << tolva_test::ReadFile(inventory.log);
  ASSERT_TRUE(clock.Start(dir, deploy, 3088, "tn_commondb,tn_clock,tessic", "")) << tolva_test::ReadFile(clock.log);
  // Taken before the profile process starts, so its timer is younger than this measurement. Under
  // 8 s here means the 10 s timer cannot have fired; after a slower start the check for 0 is
  // skipped instead of failing.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(profile.Start(dir, deploy, 3036, "pimble", "")) << tolva_test::ReadFile(profile.log);
  ASSERT_TRUE(nemgr.Start(dir, deploy, 3311, "syncroll", "200:2")) << tolva_test::ReadFile(nemgr.log);

  // The profile resources come with the timer, about 10 s after Init.
  if (std::chrono::steady_clock::now() - started < std::chrono::seconds(8)) {
    EXPECT_EQ(0, Status(port, "GET", "/rest/profile/v1/deploy/pub-files"));
  }
  // 100 rounds with a 200 ms pause give the timer at least 20 s, twice its period; the loop ends
  // at the first 405.
  long status = 0;
  for (int i = 0; i < 100 && status != 405; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    status = Status(port, "GET", "/rest/profile/v1/deploy/pub-files");
  }
  EXPECT_EQ(405, status) << tolva_test::ReadFile(profile.log);
  EXPECT_EQ(405, Status(port, "POST", "/rest/profile/v1/pf_type_desc/"));

  // The test process itself joins the bus as 3312 to send the command, so the deploy file must
  // have been loaded into it before.
  ASSERT_TRUE(InitProcessEnv(3312, nullptr, false, 0, nullptr, true));
  qnesyncstate::QAsnGetNESyncStateReq req;
  std::string enc;
  ASSERT_TRUE(AsnEncode(req, enc));
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = 11537870;
  // Process number, handle and task manager together address the receiver. Task manager 200 exists
  // there because "200:2" had it made with two threads before the module was loaded.
  m->m_usDstProcId = 3311;
  m->m_usDstHandle = static_cast<uint16_t>(nemgr.handle);
  m->m_ucDstTmId = 200;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20)) << tolva_test::ReadFile(nemgr.log);
  qnesyncstate::QAsnGetNESyncStateRsp rsp;
  ASSERT_NE(nullptr, answer);
  EXPECT_TRUE(AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())));
  // Nothing in this test starts a synchronisation, so the list is empty.
  EXPECT_EQ(0u, rsp.unSyncNEList.Count());
  delete answer;
  ZetoAppMgr::Destroy();
}

}  // namespace
