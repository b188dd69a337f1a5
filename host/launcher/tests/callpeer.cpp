// A boot library for the tolva-call tests: a server process (number
// CALLPEER_PROC, default 3022) on the message transport, with the install key
// of TOLVA_KEY_FILE, serving
//   2621488 (the NM record query of the local NM schema, whose command table
//           names its request and answer classes): two progress reports
//           (mission 41), then an answer naming the user of the token;
//   0x7C0F01, a code no command table lists: two answer frames addressed
//           to the caller's task ("frame 1", "frame 2");
//   0x7C0F02, raw text answered with the text it came with;
//   0xC0F3, the debug-level command (raw text; server processes only).
// CALLPEER_READY names a file written with the handle once it serves.
#include <cstdlib>
#include <string>

#include "AsnVerdanCommands.h"
#include "CmdMSG.h"
#include "SimBoot.h"
#include "VUDODebugTask.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "ZetoAppMgr.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "qcommon.h"
#include "qinventorynm.h"

namespace {

constexpr uint32_t kOsInfoCmd = 2621488;
constexpr uint32_t kFramesCmd = 0x7C0F01;
constexpr uint32_t kEchoCmd = 0x7C0F02;
constexpr uint8_t kTaskMgr = 1;

// The user id of the request's token (the transport let the request in only
// with a valid one).
uint32_t CallerOf(ZetoGnlTask* task) {
  CmdMSG* req = task != nullptr ? task->GetCurrMsg() : nullptr;
  std::string token;
  if (req == nullptr || ZetoMsgGetToken(token, req) != 1) return 0;
  return ZETOsm::StandSecurityToken(token).getUserID();
}

void OnOsInfo(AsnType* reqA, AsnType* rspA, ZetoGnlTask* task) {
  auto* rsp = dynamic_cast<qinventorynm::QAsnGetOSInfoRsp*>(rspA);
  if (dynamic_cast<qinventorynm::QAsnGetOSInfoReq*>(reqA) == nullptr || rsp == nullptr) return;
  {
    VUDO_util::TETaskContext context(task);
    context.SetMissionID(41);
    context.SendProgress(30, "reading the record");
    context.SendProgress(70);
  }
  rsp->result->isSuccess = true;
  rsp->result->retCode->Set(0);
  rsp->osInfo->emsID = static_cast<int>(CallerOf(task));
  rsp->osInfo->name = "callpeer";
}

int OnFrames(CmdMSG* req, std::string&, ZetoGnlTask* task) {
  for (const char* text : {"frame 1", "frame 2"}) {
    CmdMSG* f = ZetoMakeCmdMsg(text, std::char_traits<char>::length(text));
    task->FillCmdMsgHead(f);
    f->m_ulCmdCode = req->m_ulCmdCode;
    f->m_ucKind = ZETO_MSG_SYN_RSP;
    f->m_usDstProcId = req->m_usSrcProcId;
    f->m_usDstHandle = req->m_usSrcHandle;
    f->m_usDstDeskId = req->m_usSrcDeskId;
    f->m_usDstTaskId = req->m_usSrcTaskId;
    f->m_ucDstTmId = req->m_ucSrcTmId;
    f->m_usSn = req->m_usSn;
    task->ZetoCmdSendAnsFrameCB(f);
  }
  return -1;  // the frames were the answer
}

int OnEcho(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  answer.assign(reinterpret_cast<const char*>(req->Body()), req->BodyLen());
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const char* procText = std::getenv("CALLPEER_PROC");
  const int proc = procText != nullptr ? std::atoi(procText) : 3022;
  if (!tolva_sim::RegisterProcess(static_cast<uint16_t>(proc), "callpeer: cannot join the message transport"))
    return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, kTaskMgr, 2, false)) return -1;
  if (VUDO_util::InitProgressTask(kTaskMgr) != 0 || VUDO_util::InitDebugTask(kTaskMgr) != 0) return -1;
  const asnverdan::AsnVerdanCommand* os = asnverdan::FindAsnVerdanCommand(kOsInfoCmd);
  if (os == nullptr) return -1;
  ZetoTaskCreator::Instance()->RegisterCmd(
      {kTaskMgr, kOsInfoCmd, &CreateTETask, os->createRequest, os->createResponse, 0, &OnOsInfo});
  ZetoTaskCreator::Instance()->RegisterRawCmd(kFramesCmd, kTaskMgr, nullptr, &OnFrames);
  ZetoTaskCreator::Instance()->RegisterRawCmd(kEchoCmd, kTaskMgr, nullptr, &OnEcho);
  tolva_sim::WriteReadyFile("CALLPEER_READY");
  return tolva_sim::Serve(app);
}
