// The dispatcher process as tolva-launch runs it with libferrystone keeps
// its workers free, on each back end:
// - a client's command naming the dispatcher itself as its target (what an
//   ordinary `tolva-call 4032 CODE ...` sends) is refused at once with
//   ZETO_ERR_NO_ROUTE instead of being forwarded to itself hop after hop,
//   call after call, and the process goes on serving;
// - a forward to a process that takes the command but never answers is
//   answered with ZETO_ERR_TIMEOUT once the time-out derived from the
//   requester's has passed (T - 2, 3 x that for a relay), the time-out the
//   target is told.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "BootProcessTest.h"
#include "CmdMSG.h"
#include "RelaywickCommands.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

using boot_test::BootProcess;

constexpr uint16_t kSilentProc = 9305;
constexpr uint8_t kSilentTm = 7;

class DispatcherForward : public BootProcess {
 protected:
  std::string KeyFile() const { return m_dir.File("keys/tolva.key"); }

  int Run(const std::vector<std::string>& argv, std::string& output) {
    return tolva_test::RunToEnd(argv, {"APP_CONF_FILE=" + m_conf, "APP_ROOT=" + m_root, "TOLVA_KEY_FILE=" + KeyFile()},
                                m_dir.File("tool-" + std::to_string(++m_runs) + ".out"), 60000, output);
  }
  void Token(const std::vector<std::string>& args, std::string& output) {
    std::vector<std::string> argv = {tolva_test::BinaryPath("tolva-token"), "--key-file", KeyFile(), "--conf", m_conf};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(0, Run(argv, output)) << output;
  }
  // A user without any right; its token is put into `token` and its file
  // into `file`.
  void User(const std::string& name, std::string& token, std::string& file) {
    std::string out;
    Token({"add-user", name}, out);
    Token({"issue", name, "--ip", "127.0.0.1"}, out);
    token = out.substr(0, out.find('\n'));
    file = m_dir.File("token-of-" + name);
    tolva_test::WriteFile(file, token);
  }
  // tolva-call to the dispatcher as the holder of `tokenFile`: the error code
  // of its answer (-1 when none came) and its output.
  long Call(const std::string& tokenFile, const std::string& timeout, uint32_t code, const std::string& req,
            const std::string& json, const std::string& rsp, std::string& output) {
    Run({tolva_test::BinaryPath("tolva-call"), "--token-file", tokenFile, "--timeout", timeout, "4032",
         std::to_string(code), req, json, rsp},
        output);
    const size_t at = output.find("\"errorCode\" : ");
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 14);
  }
  int m_runs = 0;
};

TEST_P(DispatcherForward, CommandsNamingTheDispatcherAsTargetAreRefusedAtOnceAndOthersStayServed) {
  std::string out, token, tokenFile;
  Token({"init-keys"}, out);
  User("plain", token, tokenFile);
  ASSERT_TRUE(Launch("ferrystone", "ferrystone: process 4032 running")) << Output();

  struct Row {
    uint32_t code;
    const char* req;
    const char* rsp;
  };
  // Single forwards (2157, 4508) and package-by-package relays (2158, 4526).
  // Sent round to itself, each command with the requester's 600 s would hold
  // a worker at each of some 300 hops, more than the 200 of task manager 1.
  const std::vector<Row> rows = {{2157, "AsnOtherToSvrQryAlmEventReq", "AsnSvrToOtherQryResp"},
                                 {4508, "AsnNBShieldAlmsReq", "AsnRespResult"},
                                 {2158, "AsnOtherToSvrQryAlmEventReq", "AsnSvrToOtherQryResp"},
                                 {4526, "AsnOtherToSvrQryAlmOptionalReq", "AsnOtherToSvrQryAlmOptionalRsp"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(static_cast<long>(ZETO_ERR_NO_ROUTE), Call(tokenFile, "600", r.code, r.req, "{}", r.rsp, out)) << out;
      EXPECT_EQ(std::string::npos, out.find("\"answer\"")) << out;  // a refusal carries nothing
    }
  }
  // A command without an answer sent to itself is dropped, not sent round.
  EXPECT_EQ(-1, Call(tokenFile, "2", 2270, "AsnSendMsgToTrapDllReq", "{}", "AsnYkalError", out)) << out;

  // The dispatcher still answers: the administrator question about the
  // caller's own token, and another refusal.
  EXPECT_EQ(0, Call(tokenFile, "30", 1170, "AsnInAdminsReq", R"({"strToken": ")" + token + R"("})", "SMResultRsp", out))
      << out;
  EXPECT_NE(std::string::npos, out.find("\"result\" : 1")) << out;
  EXPECT_EQ(static_cast<long>(ZETO_ERR_NO_ROUTE),
            Call(tokenFile, "600", 2157, "AsnOtherToSvrQryAlmEventReq", "{}", "AsnSvrToOtherQryResp", out))
      << out;

  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
}

// ---- a serving process that never answers: this program ----

std::mutex g_silentLock;
std::vector<std::pair<uint32_t, unsigned>> g_silentSeen;  // code, header time-out

int OnSilent(CmdMSG* req, std::string&, ZetoGnlTask*) {
  std::lock_guard<std::mutex> l(g_silentLock);
  g_silentSeen.emplace_back(req->m_ulCmdCode, req->GetTimeoutBE());
  return -1;  // no answer
}

TEST_P(DispatcherForward, AForwardNeverAnsweredEndsWithATimeOutAfterTheDerivedWait) {
  std::string out, token, tokenFile;
  Token({"init-keys"}, out);
  User("waiter", token, tokenFile);
  ASSERT_TRUE(Launch("ferrystone", "ferrystone: process 4032 running")) << Output();

  // This process joins the install as a server process that takes 2157 and
  // 2158 and never answers them.
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_conf));
  ZetoKeyStore::Instance().SetPath(KeyFile());
  ASSERT_TRUE(InitProcessEnv(kSilentProc, nullptr, false, 0, nullptr, true));
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), kSilentTm, 2);
  ASSERT_NE(0, mgr->InitEnv());
  ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
  for (uint32_t code : {2157u, 2158u})
    ASSERT_EQ(0, ZetoTaskCreator::Instance()->RegisterRawCmd(code, kSilentTm, nullptr, &OnSilent));
  {
    std::lock_guard<std::mutex> l(g_silentLock);
    g_silentSeen.clear();
  }

  struct Row {
    uint32_t code;
    unsigned told;  // the time-out the target sees for the requester's 5
  };
  for (const Row& r : std::vector<Row>{{2157, 3}, {2158, 3 * 3}}) {
    SCOPED_TRACE(r.code);
    AsnOtherToSvrQryAlmEventReq req;
    std::string body;
    AsnEncode(req, body, 1 << 20);
    CmdMSG* msg = ZetoMakeCmdMsg(body.data(), body.size());
    msg->m_ulCmdCode = r.code;
    msg->m_usDstProcId = 4032;
    msg->m_ucDstTmId = 1;
    msg->m_usSrcProcId = kSilentProc;
    msg->m_usSrcHandle = ZetoGetProcHandle();
    msg->m_ucKind = ZETO_MSG_SYN_REQ;
    msg->SetTimeoutBE(5);
    msg->SetFinalProcBE(kSilentProc);
    msg->m_ucFinalTm = kSilentTm;
    ASSERT_EQ(0, ZetoMsgSetToken(msg, token));
    msg->m_usSn = ZetoAllocSn();
    ZetoAnswerSlot slot(msg->m_usSn, msg->m_ulCmdCode);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(0, app->SendMSG(msg));
    std::unique_ptr<CmdMSG> answer(slot.Wait(30000));
    ASSERT_NE(nullptr, answer);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::seconds(r.told) - std::chrono::milliseconds(100));
    EXPECT_EQ(static_cast<uint32_t>(ZETO_ERR_TIMEOUT), ZetoMsgGetErrorCode(answer.get()));
    EXPECT_EQ(0u, answer->BodyLen());
    EXPECT_EQ(0, answer->m_ucFlags & ZETO_MSGFLAG_MORE);
    std::lock_guard<std::mutex> l(g_silentLock);
    ASSERT_FALSE(g_silentSeen.empty());
    EXPECT_EQ(r.code, g_silentSeen.back().first);
    EXPECT_EQ(r.told, g_silentSeen.back().second);
  }
  for (uint32_t code : {2157u, 2158u}) ZetoTaskCreator::Instance()->UnregisterCmd(code);
  ZetoAppMgr::Destroy();
  ZetoKeyStore::Instance().SetPath("");

  std::chrono::steady_clock::duration took{};
  EXPECT_EQ(0, Stop(5000, took)) << Output();
}

INSTANTIATE_TEST_SUITE_P(Backends, DispatcherForward, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
