// Command 11537870 between processes over a private NATS server, on both back
// ends: this test program asks a service process that is the same program in
// serving mode (TM 200, the library linked). The state comes from the table,
// so a restarted server answers the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AsnCodec.h"
#include "BootTestSupport.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "NESyncroll.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"
#include "qnesyncstate.h"

namespace {

constexpr uint16_t kSelf = 9361;
constexpr uint16_t kServer = 9362;
constexpr unsigned long kCmd = 11537870;

// Serving mode: SYNCROLL_SERVE=<ready file>; the deployment file comes from
// APP_CONF_FILE. NE 500 is given an entry without items at start.
int Serve() {
  Plinth::SetLogTap([](int, unsigned int, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); });
  if (!InitProcessEnv(kServer, nullptr, false, 0, nullptr, true)) return 2;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 200, 3);
  if (mgr->InitEnv() != 1 || app->TMInsertTaskMgr(mgr, false) != 0) return 3;
  NESYNCSTATE::CUnSyncNE empty;
  empty.m_neID = 500;
  NESYNCSTATE::CSyncroll::Instance()->SetUnSyncItem(empty);
  tolva_test::ServeUntilKilled(std::getenv("SYNCROLL_SERVE"), ZetoGetProcHandle());
}

struct Server : tolva_test::SelfServer {
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy, int run) {
    const std::string ready = dir.File("server" + std::to_string(run) + ".ready");
    return SelfServer::Start({"SYNCROLL_SERVE=" + ready, "APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path()}, ready,
                             dir.File("server" + std::to_string(run) + ".log"));
  }
};

// "ne:item/reason,item/reason;ne:..." of an answer.
std::string Text(const qnesyncstate::QAsnGetNESyncStateRsp& rsp) {
  std::string s;
  for (const qnesyncstate::AsnUnSyncNE& ne : rsp.unSyncNEList) {
    s += (s.empty() ? "" : ";") + std::to_string(static_cast<int>(ne.neID)) + ":";
    std::string items;
    for (const qnesyncstate::AsnUnSyncItem& i : ne.cfgItemList)
      items += (items.empty() ? "" : ",") + std::to_string(static_cast<int>(i.cfgItem)) + "/" +
               std::to_string(static_cast<int>(i.reason));
    s += items;
  }
  return s;
}

// Asks the server; with a token the request comes as a client's would.
bool Ask(int handle, const std::vector<int>& ids, std::string& out, const std::string& token = "") {
  qnesyncstate::QAsnGetNESyncStateReq req;
  for (int id : ids) *req.neIDList.Append() = id;
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = kCmd;
  m->m_usDstProcId = kServer;
  m->m_usDstHandle = static_cast<uint16_t>(handle);
  m->m_ucDstTmId = 200;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  if (!token.empty()) ZetoMsgSetToken(m, token);
  CmdMSG* answer = nullptr;
  const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20);
  qnesyncstate::QAsnGetNESyncStateRsp rsp;
  const bool decoded =
      ok && answer != nullptr &&
      AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
  delete answer;
  out = Text(rsp);
  return decoded;
}

class SyncrollCommand : public ::testing::TestWithParam<std::string> {};

TEST_P(SyncrollCommand, AnswersFromTheTableAcrossARestart) {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats(dir.Path());
  ASSERT_TRUE(nats.Start());
  const std::string deploy = dir.File("deploy.json");
  std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), dir.Path() + "/db",
                                                  "\"nats\": { \"url\": \"" + nats.Url() + "\" }");
  if (tolva_test::ServiceMissing(why)) return;
  if (GetParam() == "postgresql") {
    std::string e;
    ASSERT_TRUE(
        tolva_test::PgTestExec("create schema if not exists tolva; drop table if exists tolva.tbl_nesyncstate", e))
        << e;
  }
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  // The state written by this process goes to the table the server loads.
  NESYNCSTATE::CSyncroll* mine = NESYNCSTATE::CSyncroll::Instance();
  ASSERT_EQ(0, mine->AddUnSyncItem(30, 7, 1));
  ASSERT_EQ(0, mine->AddUnSyncItem(10, 2, 3));
  ASSERT_EQ(0, mine->AddUnSyncItem(10, 1, 4));
  NESYNCSTATE::CSyncroll::Destroy();
  ASSERT_TRUE(InitProcessEnv(kSelf, nullptr, false, 0, nullptr, true));

  for (int run = 0; run < 2; ++run) {
    Server server;
    ASSERT_TRUE(server.Start(dir, deploy, run)) << tolva_test::ReadFile(server.log);
    std::string out;
    ASSERT_TRUE(Ask(server.handle, {}, out)) << tolva_test::ReadFile(server.log);
    EXPECT_EQ("10:2/3,1/4;30:7/1;500:", out);  // ascending NE ids; NE 500 without items
    ASSERT_TRUE(Ask(server.handle, {30, 99, 10, 30}, out));
    EXPECT_EQ("30:7/1;10:2/3,1/4;30:7/1", out);
    ASSERT_TRUE(Ask(server.handle, {98, 99}, out));
    EXPECT_EQ("", out);
    // A request with a client's token gets the empty list.
    ASSERT_TRUE(Ask(server.handle, {}, out, "client-token"));
    EXPECT_EQ("", out);
    const std::string log = tolva_test::ReadFile(server.log);
    EXPECT_NE(std::string::npos, log.find("CMD:11537870 not from server,please Check !")) << log;
    EXPECT_NE(std::string::npos, log.find("GetUnSyncNeByNeId vec, neid:99 item not find"));
    server.proc.Kill();
  }
  ZetoAppMgr::Destroy();
}

INSTANTIATE_TEST_SUITE_P(Backends, SyncrollCommand, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("SYNCROLL_SERVE") != nullptr) return Serve();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
