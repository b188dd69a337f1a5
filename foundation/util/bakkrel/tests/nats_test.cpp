// Command 4193195 between processes over a private NATS server: this test
// program asks service processes that are the same program started in
// serving mode (one without and one with a guarded operation running).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "AsnCodec.h"
#include "BackupNginx.h"
#include "Bakkrel.h"
#include "BootTestSupport.h"
#include "CmdMSG.h"
#include "DBBackupGuard.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "ZetoErrorCode.h"

namespace {

// kSelf is the asking test program. The other two numbers travel to the servers through
// BAKKREL_SERVE and are expected back in iProcID.
constexpr uint16_t kSelf = 9301;
constexpr uint16_t kPlain = 9302;
constexpr uint16_t kBusy = 9303;

// Serving mode: BAKKREL_SERVE=<process number>, BAKKREL_READY=<file>,
// BAKKREL_GUARD=1 to hold a guarded operation; the deployment file comes
// from APP_CONF_FILE.
int Serve() {
  const uint16_t number = static_cast<uint16_t>(std::atoi(std::getenv("BAKKREL_SERVE")));
  // The exit status tells which stage of the start failed: 2 for the process environment, 3 for
  // the task manager.
  if (!InitProcessEnv(number, nullptr, false, 0, nullptr, true)) return 2;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  // The 200 here is what Ask writes into m_ucDstTmId, so the two must change together.
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 200, 2);
  if (mgr->InitEnv() != 1 || app->TMInsertTaskMgr(mgr, false) != 0) return 3;
  // Declared outside the if so that the guarded operation is still held while ServeUntilKilled
  // runs. Inside it, the guard would be gone before the first request arrived.
  std::unique_ptr<BAKKREL::DBBackupGuard> guard;
  if (const char* g = std::getenv("BAKKREL_GUARD"); g != nullptr && std::string(g) == "1")
    guard = std::make_unique<BAKKREL::DBBackupGuard>("busy");
  tolva_test::ServeUntilKilled(std::getenv("BAKKREL_READY"), ZetoGetProcHandle());
}

// Starts this same program again with its settings in the environment; main sees BAKKREL_SERVE
// there and serves instead of running tests.
struct Server : tolva_test::SelfServer {
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, uint16_t number, bool guard) {
    // The process number in the names keeps servers that share one directory apart, for example
    // 9302.ready and 9303.ready.
    const std::string ready = dir.File(std::to_string(number) + ".ready");
    return SelfServer::Start({"BAKKREL_SERVE=" + std::to_string(number), "BAKKREL_READY=" + ready,
                              std::string("BAKKREL_GUARD=") + (guard ? "1" : "0"), "APP_CONF_FILE=" + deploy,
                              "APP_ROOT=" + dir.Path(), "_APP_LOG_DIR=" + dir.Path() + "/log"},
                             ready, dir.File(std::to_string(number) + ".log"));
  }
};

// Sends one request and waits for its answer. True only when the send succeeded, an answer came
// and its body decoded into rsp. When error is given it receives the answer's code, or 0xFFFFFFFF
// without an answer, so that a refusal can be told from silence.
bool Ask(uint16_t number, const std::string& token, asn_frame_dbbackup::AsnCleanEnvRes& rsp,
         uint32_t* error = nullptr) {
  asn_frame_dbbackup::AsnCleanEnvReq req;
  req.iUserID.Set(7);
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = 4193195;
  m->m_usDstProcId = number;
  m->m_ucDstTmId = 200;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  if (!token.empty()) ZetoMsgSetToken(m, token);
  CmdMSG* answer = nullptr;
  const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20);
  if (error != nullptr) *error = answer != nullptr ? ZetoMsgGetErrorCode(answer) : 0xFFFFFFFFu;
  const bool decoded =
      ok && answer != nullptr &&
      AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
  // Freed only after decoding, which reads the body inside the answer.
  delete answer;
  return decoded;
}

TEST(BackupOverNats, CleanEnvironmentAnswers) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  backuptest::Nginx nginx;
  ASSERT_TRUE(nginx.Start(dir));
  // Writes one deployment file per prefix. All share the NATS server but differ in the REST
  // address, so nginx can treat and count the prefixes separately.
  auto deploy = [&](const std::string& prefix) {
    const std::string f = dir.File("deploy-" + prefix + ".json");
    tolva_test::WriteFile(f, "{ \"nats\": { \"url\": \"" + nats.Url() + "\" }, \"rest\": { \"url\": \"" +
                                 nginx.Base(prefix) + "\" } }\n");
    return f;
  };
  // The test program loads its file directly, whereas the servers are given theirs through
  // APP_CONF_FILE.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy("d100")));
  ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));

  Server plain, busy;
  ASSERT_TRUE(plain.Start(dir, deploy("d100"), kPlain, false)) << tolva_test::ReadFile(plain.log);
  ASSERT_TRUE(busy.Start(dir, deploy("d600"), kBusy, true)) << tolva_test::ReadFile(busy.log);

  asn_frame_dbbackup::AsnCleanEnvRes rsp;
  ASSERT_TRUE(Ask(kPlain, "", rsp));
  EXPECT_EQ(kPlain, rsp.iProcID.Value());
  // The handle was learned when the server started, so a match shows that this very process
  // answered.
  EXPECT_EQ(plain.handle, rsp.iProcHandle.Value());
  EXPECT_EQ(0, rsp.iResult.Value());

  ASSERT_TRUE(Ask(kBusy, "", rsp));
  EXPECT_EQ(kBusy, rsp.iProcID.Value());
  EXPECT_EQ(busy.handle, rsp.iProcHandle.Value());
  EXPECT_EQ(BAKKREL::DBBACKUP_ERR_APP_TIMEOUT, rsp.iResult.Value()) << "the guard outlasts the wait limit 600";

  // A request with a client's token is answered as a refusal.
  asn_frame_dbbackup::AsnCleanEnvRes fromClient;
  uint32_t error = 0;
  EXPECT_FALSE(Ask(kPlain, "ZT1:client-token", fromClient, &error));
  // The false result above would also come from a lost answer; the code proves that an answer
  // arrived and was a refusal.
  EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_CALLER_REFUSED), error);
  EXPECT_GE(nginx.Requests("d100"), 2) << "the plain server read the time difference";
  ZetoAppMgr::Destroy();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the tests are set up: a server that went on to RUN_ALL_TESTS would start
  // servers of its own.
  if (std::getenv("BAKKREL_SERVE") != nullptr) return Serve();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
