// Synchronous requests, the frame commands and start-up, over the host's
// message transport (in-process delivery): this process plays the
// fault-management process too, so the frame's own queries reach it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "CmdMSG.h"
#include "OwnAddress.h"
#include "ZetoErrorCode.h"
#include "PlinthProcess.h"
#include "PlinthTrap.h"
#include "SynSendMsg.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "TEEventHandler.h"
#include "TEEventMgr.h"
#include "TrapServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

using plinth_test::OwnAddress;

// The node's maintenance address from a deployment file, for one scope.
class MaintenanceAddress {
 public:
  explicit MaintenanceAddress(const std::string& ip) {
    tolva_test::WriteFile(m_dir.File("deploy.json"), R"({"system": {"localMaintenanceIP": ")" + ip + R"("}})");
    EXPECT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(m_dir.File("deploy.json")));
  }
  ~MaintenanceAddress() { ZETOcommon::SysConfReader::Instance()->LoadDefaults(); }

 private:
  tolva_test::TempDir m_dir;
};

std::mutex g_mutex;
std::vector<std::vector<uint8_t>> g_headers;  // header bytes of the requests received
std::atomic<int> g_requests{0};
std::atomic<bool> g_pushToRequester{false};

// The fault-management stand-in: two trap servers, the second with three connections.
int FaultHandler(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_headers.emplace_back(req->Bytes(), req->Bytes() + ZETO_MSG_HEAD_LEN);
  }
  ++g_requests;
  if (g_pushToRequester) {
    for (uint32_t code : {0x7101u, 0x7102u}) {
      CmdMSG* m = ZetoMakeCmdMsg("x", 1);
      m->m_ulCmdCode = code;
      m->m_usDstProcId = req->m_usSrcProcId;
      m->m_usDstHandle = req->m_usSrcHandle;
      m->m_ucDstTmId = req->m_ucSrcTmId;
      m->m_usDstTaskId = req->m_usSrcTaskId;
      m->m_ucKind = ZETO_MSG_SYN_RSP;
      ZetoAppMgr::Instance()->SendMSG(m);
    }
  }
  AsnCltToSvrGetTrapServerReq in;
  if (!AsnDecode(in, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen()))) return 3;
  AsnCltToSvrGetTrapServerResp rsp;
  for (int s = 0; s < 2; ++s) {
    AsnTrapServerState* st = rsp.lstTrapServerState.Append();
    st->sTrapServer->lServerID.Set(s + 1);
    st->sTrapServer->strServerIP.Set(OwnAddress());
    st->sTrapServer->lDefaultFlag.Set(1);
    st->sTrapServer->lServerUdpPort.Set(static_cast<int>(in.iUserID.Value()));
    for (int c = 0; c < 2 + s; ++c) st->lstTrapServerConnState.Append()->sConnID->iRemoteProcID.Set(c);
  }
  return AsnEncode(rsp, answer) ? 0 : 6;
}

CmdMSG* Request(uint32_t code, const AsnType* body, uint8_t tm) {
  std::string enc;
  if (body) {
    EXPECT_NE(0, AsnEncode(*body, enc));
  }
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = static_cast<uint16_t>(ZetoGetProcId());
  m->m_ucDstTmId = tm;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  return m;
}

class UpHandler : public TEEventHandler {
 public:
  int ReceiveEvent(unsigned long eventId, unsigned long, TEEventParam*) override {
    if (eventId == 0x1000C) ++calls;
    return 7;
  }
  std::atomic<int> calls{0};
};

class Frame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(InitProcessEnv(Plinth::FAULT_PROC_TYPE, nullptr, false, 0, nullptr, true));
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), Plinth::FAULT_TASKMGR_ID, 2);
    ASSERT_EQ(1, mgr->InitEnv());
    ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
    ZetoTaskCreator::Instance()->RegisterRawCmd(Plinth::CMD_GET_TRAP_SERVER, Plinth::FAULT_TASKMGR_ID, nullptr,
                                                &FaultHandler);
  }
};

TEST_F(Frame, CommandsAreRegisteredAtLoad) {
  for (uint32_t code : {9900001u, 11534354u, 4193182u}) {
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, r)) << code;
    EXPECT_EQ(200u, r.entry.m_ulTaskMgrId);
    EXPECT_EQ(&CreateZetoGnlTask, r.entry.m_pfnCreateTask);
    EXPECT_EQ(code != 9900001u, r.entry.m_pfnCreateReq != nullptr);
  }
}

TEST_F(Frame, InitCreatesTheFrameTaskManagerAndRaisesTheEvent) {
  UpHandler up;
  TEEventMgr::Instance()->SubscibeEvent(&up, 0x1000C, 200, 0);
  EXPECT_EQ(7, Plinth::Init());
  EXPECT_EQ(1, up.calls.load());
  EXPECT_NE(nullptr, ZetoAppMgr::Instance()->FindTaskMgrByID(200));
  TEEventMgr::Instance()->UnSubscibeEvent(&up, 0x1000C);
}

TEST_F(Frame, SynSendMsgHeaderAndAnswerOutsideATask) {
  if (OwnAddress().empty()) GTEST_SKIP() << "this host has no IPv4 address besides loopback";
  g_headers.clear();
  std::list<Plinth::TrapServerState> servers;
  ASSERT_EQ(0u, Plinth::GetLocalTrapServer(servers));
  // Both servers carry a local address, so both stay; their connections come along.
  ASSERT_EQ(2u, servers.size());
  EXPECT_EQ(2u, servers.front().connStates.size());
  EXPECT_EQ(3u, servers.back().connStates.size());
  EXPECT_EQ(100u, servers.front().udpPort);  // the request's user id, echoed

  ASSERT_EQ(1u, g_headers.size());
  const std::vector<uint8_t>& h = g_headers[0];
  AsnCltToSvrGetTrapServerReq req;
  req.iUserID.Set(100);
  std::string enc;
  ASSERT_NE(0, AsnEncode(req, enc));
  auto u16 = [&](int o) { return static_cast<unsigned>(h[o] | (h[o + 1] << 8)); };
  auto u32 = [&](int o) { return u16(o) | (u16(o + 2) << 16); };
  EXPECT_EQ(10, h[0]);
  EXPECT_EQ(ZetoGetDeskId(), u16(8));
  EXPECT_EQ(ZetoGetProcHandle(), u16(12));
  EXPECT_EQ(0u, u16(14));
  EXPECT_EQ(ZetoGetProcId() & 0xFFFF, u16(16));
  EXPECT_EQ(56u, u16(18));
  EXPECT_EQ(2167u, u32(20));
  EXPECT_EQ(6, h[24]);
  EXPECT_EQ(0u, u16(38));
  EXPECT_EQ(0u, u16(40));
  EXPECT_EQ(enc.size() + 2, u32(44));
  EXPECT_EQ(0, h[48]);
  EXPECT_EQ(4, h[49]);
}

TEST_F(Frame, TaskPathMatchesTheAnswerBySerialNumber) {
  Plinth::Init();
  g_headers.clear();
  // Command 11534354 runs on task manager 200 and asks the fault stand-in from its task.
  AsnCltToSvrGetTrapServerReq req;
  req.iUserID.Set(42);
  CmdMSG* answer = nullptr;
  ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(11534354, &req, 200), answer, 20));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(0u, ZetoMsgGetErrorCode(answer));
  AsnCltToSvrGetTrapServerResp rsp;
  ASSERT_NE(0, AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())));
  delete answer;
  ASSERT_EQ(2u, rsp.lstTrapServerState.Count());
  EXPECT_EQ(42, rsp.lstTrapServerState.At(0)->sTrapServer->lServerUdpPort.Value());
  ASSERT_EQ(1u, g_headers.size());
  const std::vector<uint8_t>& h = g_headers[0];
  EXPECT_NE(0, h[2] | (h[3] << 8));  // a serial number from the task
  EXPECT_NE(0, h[38] | (h[39] << 8));  // the calling task
  EXPECT_EQ(200, h[48]);
}

// A task that asks the fault stand-in from its timer and records what else it receives.
class AskingTask : public ZetoTask {
 public:
  explicit AskingTask(ZetoTaskMgr* mgr) : ZetoTask(mgr, "AskingTask") {}
  int ZetoTaskTimeInterval(long timerId) override {
    DelTaskTimeInterval(timerId);
    Plinth::SMsgTarget t;
    t.procType = Plinth::FAULT_PROC_TYPE;
    t.taskMgrId = Plinth::FAULT_TASKMGR_ID;
    AsnCltToSvrGetTrapServerReq req;
    req.iUserID.Set(9);
    AsnCltToSvrGetTrapServerResp rsp;
    result = Plinth::SynSendMsg(t, Plinth::CMD_GET_TRAP_SERVER, req, &rsp, 20);
    servers = static_cast<int>(rsp.lstTrapServerState.Count());
    done = true;
    return 0;
  }
  int ZetoTaskCmdRecv(CmdMSG* msg) override {
    std::lock_guard<std::mutex> l(g_mutex);
    later.push_back(msg->m_ulCmdCode);
    return 0;
  }
  std::atomic<bool> done{false};
  std::atomic<int> result{-99};
  std::atomic<int> servers{0};
  std::vector<uint32_t> later;
};

TEST_F(Frame, MessagesSetAsideWhileWaitingComeBackInArrivalOrder) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 9, 2);
  ASSERT_EQ(1, mgr->InitEnv());
  ASSERT_EQ(0, app->TMInsertTaskMgr(mgr, false));
  auto* task = new AskingTask(mgr);
  ASSERT_TRUE(mgr->TMInsertStaticTask(task, 77));
  g_pushToRequester = true;
  task->SetTaskTimeInterval(1);
  for (int i = 0; i < 3000 && !task->done; ++i) usleep(10000);  // up to 30 s on a loaded machine
  ASSERT_TRUE(task->done);
  EXPECT_EQ(0, task->result.load());
  EXPECT_EQ(2, task->servers.load());
  for (int i = 0; i < 1500; ++i) {
    {
      std::lock_guard<std::mutex> l(g_mutex);
      if (task->later.size() >= 2) break;
    }
    usleep(10000);
  }
  g_pushToRequester = false;
  std::lock_guard<std::mutex> l(g_mutex);
  EXPECT_EQ((std::vector<uint32_t>{0x7101u, 0x7102u}), task->later);
}

TEST_F(Frame, MasterNodeAndForceReleaseCommands) {
  Plinth::Init();
  const std::string own = OwnAddress();
  if (own.empty()) GTEST_SKIP() << "this host has no IPv4 address besides loopback";
  // The node holding the maintenance address answers 0, any other node 1.
  for (const auto& [maintenance, want] : std::vector<std::pair<std::string, int>>{{own, 0}, {"192.0.2.10", 1}}) {
    MaintenanceAddress m(maintenance);
    AsnInt in(5);
    CmdMSG* answer = nullptr;
    ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(Request(4193182, &in, 200), answer, 20));
    AsnInt out;
    ASSERT_NE(0, AsnDecode(out, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen())));
    delete answer;
    EXPECT_EQ(want, out.Value()) << maintenance;
  }

  // Force release takes nothing and answers nothing.
  EXPECT_EQ(0, ZetoAppMgr::Instance()->SendMSG(Request(9900001, nullptr, 200)));
}

TEST_F(Frame, SynSendMsgFailures) {
  Plinth::SMsgTarget t;
  t.procType = 56;
  t.taskMgrId = 4;
  AsnCltToSvrGetTrapServerReq req;
  AsnCltToSvrGetTrapServerResp rsp;
  EXPECT_EQ(ZETO_ERR_UNKNOWN_CMD, Plinth::SynSendMsg(t, 0x7777, req, &rsp, 5));  // the answer's error code
  // An answer that does not decode into the response.
  t.taskMgrId = 4;
  AsnInt wrong;
  EXPECT_EQ(0x4101F00A, Plinth::SynSendMsg(t, 2167, req, &wrong, 5));
  // No response wanted: sent without waiting.
  int before = g_requests.load();
  EXPECT_EQ(0, Plinth::SynSendMsg(t, 2167, req, nullptr, 5));
  for (int i = 0; i < 500 && g_requests.load() == before; ++i) usleep(10000);
  EXPECT_EQ(before + 1, g_requests.load());
}

}  // namespace

namespace {

TEST(TrapServerResult, KeepsThisNodesServersOnlyWhenSeveralAreListed) {
  AsnCltToSvrGetTrapServerResp rsp;
  for (const char* ip : {"192.0.2.10", "192.0.2.11"}) {
    AsnTrapServerState* st = rsp.lstTrapServerState.Append();
    st->sTrapServer->strServerIP.Set(ip);
    st->sTrapServer->lDefaultFlag.Set(1);
  }
  std::list<Plinth::TrapServerState> out;
  EXPECT_EQ(0u, Plinth::DoTrapServerResult(out, rsp, true));
  EXPECT_TRUE(out.empty());  // neither address is on this host
  EXPECT_EQ(0u, Plinth::DoTrapServerResult(out, rsp, false));
  EXPECT_EQ(2u, out.size());

  AsnCltToSvrGetTrapServerResp single;
  single.lstTrapServerState.Append()->sTrapServer->strServerIP.Set("192.0.2.10");
  out.clear();
  EXPECT_EQ(0u, Plinth::DoTrapServerResult(out, single, true));
  EXPECT_EQ(1u, out.size());  // a single server is kept whatever its address

  // Servers without the default flag belong to the master node only.
  AsnCltToSvrGetTrapServerResp master;
  for (int i = 0; i < 2; ++i) master.lstTrapServerState.Append()->sTrapServer->lDefaultFlag.Set(0);
  const std::string own = OwnAddress();
  for (const auto& [maintenance, want] :
       std::vector<std::pair<std::string, size_t>>{{own.empty() ? "192.0.2.99" : own, own.empty() ? 0u : 2u},
                                                   {"192.0.2.10", 0u}}) {
    MaintenanceAddress m(maintenance);
    out.clear();
    EXPECT_EQ(0u, Plinth::DoTrapServerResult(out, master, true));
    EXPECT_EQ(want, out.size()) << maintenance;
  }

  AsnCltToSvrGetTrapServerResp failed;
  failed.errorCode->lError.Set(77);
  EXPECT_EQ(77u, Plinth::DoTrapServerResult(out, failed, true));
  EXPECT_FALSE(Plinth::IsLocalIP("127.0.0.1")) << "loopback is no address of this node";
  EXPECT_FALSE(Plinth::IsLocalIP("192.0.2.10"));
}

}  // namespace
