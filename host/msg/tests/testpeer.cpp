// A boot library that makes tolva-launch a small service process for the
// transport tests and the benchmark. Environment:
//   TESTPEER_PROC   process number (required)
//   TESTPEER_READY  file written once the process serves: "<handle>\n"
//   TESTPEER_DONE   file written after the teardown: "threads=<n>\n"
// Commands served (byte bodies):
//   0x7001 on task manager 8:  answers "<tm>:<handle>:<body>"
//   0x7003 on task manager 14: three packages "p1", "p2", then "p3" as the last
//   0x7006 on task manager 8:  answers the body unchanged (benchmark)
//   0x7007 on task manager 8:  body "<number>/<handle>": the handling task asks
//                              that process for 0x7001 "relayed" and answers
//                              with its answer
//   0x7008 on task manager 14: takes 150 ms, answers "<tm>:<most 0x7008 seen
//                              running at once so far>"
//   0x7009 on task manager 8:  waits (up to 5 s, outside the framework) for a
//                              0x700A, answers "opened" or "shut"
//   0x700A on task manager 14: waits (up to 5 s) until a 0x7009 runs, lets it
//                              go on, answers "ok" or "alone"
//   0x700B on task manager 8:  body "<number>/<handle>/<code>": asks that
//                              process for <code> (empty body) waiting in an
//                              answer slot (10 s) and answers with its answer
// and raw NATS requests on "bench.raw.<number>" are answered with their payload.
#include "CmdMSG.h"
#include "TestPeerSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"

#include <ace/Thread_Manager.h>
#include <nats/nats.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#ifdef TESTPEER_WITH_ASN
void TestPeerRegisterAsnCommands();
#endif

namespace {

using tolva_test::PeerBody;

int Echo(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  ZetoTaskMgr* mgr = ZetoGetCurrentTaskMgr();
  answer = std::to_string(mgr != nullptr ? mgr->TaskMgrID() : 0) + ":" + std::to_string(ZetoGetProcHandle()) + ":" +
           PeerBody(req);
  return 0;
}

int Multi(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  ZetoSendAnswerPackage("p1", 2);
  ZetoSendAnswerPackage("p2", 2);
  answer = "p3";
  return 0;
}

// The answer's body written in its message, as a handler of large answers
// does.
int Same(CmdMSG* req, std::string&, ZetoGnlTask*) {
  const uint32_t len = req->BodyLen();
  uint8_t* out = ZetoAnswerBody(len);
  if (out == nullptr) return ZETO_ERR_BAD_MSG;
  if (len > 0) std::memcpy(out, req->Body(), len);
  return 0;
}

int Relay(CmdMSG* req, std::string& answer, ZetoGnlTask* task) {
  return tolva_test::RelayToPeer(req, answer, task, 0x7001, "relayed");
}

int AskInSlot(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  unsigned number = 0, handle = 0, code = 0;
  if (std::sscanf(PeerBody(req).c_str(), "%u/%u/%u", &number, &handle, &code) != 3) return ZETO_ERR_DECODE;
  CmdMSG* ask = ZetoMakeCmdMsg(nullptr, 0);
  ask->m_ulCmdCode = code;
  ask->m_usDstProcId = static_cast<uint16_t>(number);
  ask->m_usDstHandle = static_cast<uint16_t>(handle);
  CmdMSG* reply = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(ask, reply, 10);
  int rc = reply != nullptr ? static_cast<int>(reply->m_ulErrorCode) : static_cast<int>(ZETO_ERR_TIMEOUT);
  if (rc == 0) answer = PeerBody(reply);
  delete reply;
  return rc;
}

std::atomic<int> g_slowRunning{0};
std::atomic<int> g_slowMost{0};

int Slow(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  int now = ++g_slowRunning;
  int most = g_slowMost.load();
  while (now > most && !g_slowMost.compare_exchange_weak(most, now)) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  --g_slowRunning;
  ZetoTaskMgr* mgr = ZetoGetCurrentTaskMgr();
  answer = std::to_string(mgr != nullptr ? mgr->TaskMgrID() : 0) + ":" + std::to_string(g_slowMost.load());
  return 0;
}

std::mutex g_gateMutex;
std::condition_variable g_gateCv;
bool g_gateWaiting = false;
bool g_gateOpen = false;

int GateWait(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  std::unique_lock<std::mutex> lock(g_gateMutex);
  g_gateWaiting = true;
  g_gateCv.notify_all();
  bool opened = g_gateCv.wait_for(lock, std::chrono::seconds(5), [] { return g_gateOpen; });
  g_gateWaiting = false;
  g_gateOpen = false;
  answer = opened ? "opened" : "shut";
  return 0;
}

int GateOpen(CmdMSG*, std::string& answer, ZetoGnlTask*) {
  std::unique_lock<std::mutex> lock(g_gateMutex);
  bool waiting = g_gateCv.wait_for(lock, std::chrono::seconds(5), [] { return g_gateWaiting; });
  g_gateOpen = waiting;
  g_gateCv.notify_all();
  answer = waiting ? "ok" : "alone";
  return 0;
}

void OnRaw(natsConnection* nc, natsSubscription*, natsMsg* msg, void*) {
  if (const char* reply = natsMsg_GetReply(msg))
    natsConnection_Publish(nc, reply, natsMsg_GetData(msg), natsMsg_GetDataLength(msg));
  natsMsg_Destroy(msg);
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("TESTPEER_PROC");
  if (!proc) return -1;
  if (!tolva_test::ConnectPeer(*proc, 0, "testpeer: Fail to connect with MDP!")) return -1;
  for (auto [id, threads] : {std::pair<int, int>{8, 3}, {14, 2}})
    if (!tolva_test::AddPeerTaskMgr(id, threads)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7001, 8, nullptr, &Echo);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7003, 14, nullptr, &Multi);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7006, 8, nullptr, &Same);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7007, 8, nullptr, &Relay);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7008, 14, nullptr, &Slow);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7009, 8, nullptr, &GateWait);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x700A, 14, nullptr, &GateOpen);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x700B, 8, nullptr, &AskInSlot);
#ifdef TESTPEER_WITH_ASN
  TestPeerRegisterAsnCommands();
#endif
  natsSubscription* raw = nullptr;
  if (auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection())) {
    natsConnection_Subscribe(&raw, nc, ("bench.raw." + std::to_string(*proc)).c_str(), &OnRaw, nullptr);
    natsConnection_Flush(nc);
  }
  tolva_test::WritePeerReady("TESTPEER_READY");

  ZetoAppMgr::Instance()->Run();

  if (raw != nullptr) {
    natsSubscription_Unsubscribe(raw);
    natsSubscription_Destroy(raw);
  }
  tolva_test::EndPeer();
  tolva_test::WritePeerFile("TESTPEER_DONE", "threads=" + std::to_string(ZetoGetThrMgr()->count_threads()) + "\n");
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
