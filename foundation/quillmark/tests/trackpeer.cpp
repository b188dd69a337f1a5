// A boot library that makes tolva-launch a small process for the request
// chain test. Environment:
//   TRACKPEER_PROC   process number (required)
//   TRACKPEER_READY  file written once the process serves: "<handle>\n"
// Commands (task manager 8):
//   0x7301  body "<number>/<handle>": asks that process for 0x7302 and
//           answers with its answer
//   0x7302  answers "ok"
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CmdMSG.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

std::string BodyOf(const CmdMSG* m) { return std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()); }

int Relay(CmdMSG* req, std::string& answer, ZetoGnlTask* task) {
  unsigned number = 0, handle = 0;
  if (std::sscanf(BodyOf(req).c_str(), "%u/%u", &number, &handle) != 2) return ZETO_ERR_DECODE;
  CmdMSG* ask = ZetoMakeCmdMsg("next", 4);
  ask->m_ulCmdCode = 0x7302;
  ask->m_usDstProcId = static_cast<uint16_t>(number);
  ask->m_usDstHandle = static_cast<uint16_t>(handle);
  ask->m_ucDstTmId = 8;
  task->FillCmdMsgHead(ask);
  CmdMSG* reply = nullptr;
  int rc = task->ZetoCmdSynSendCBEx(ask, reply, 5);
  if (reply != nullptr) answer = BodyOf(reply);
  delete reply;
  return rc;
}

int Last(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  answer = "ok:" + BodyOf(req);
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const char* procText = std::getenv("TRACKPEER_PROC");
  if (procText == nullptr) return -1;
  if (!InitProcessEnv(static_cast<uint16_t>(std::atoi(procText)), nullptr, false, 0, nullptr, true)) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 2);
  if (mgr->InitEnv() == 0) return -1;
  app->TMInsertTaskMgr(mgr, false);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7301, 8, nullptr, &Relay);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7302, 8, nullptr, &Last);
  LogProcess::Info("trackpeer serves", LocationInfo("trackpeer", "Bootstrap", __LINE__));
  if (const char* ready = std::getenv("TRACKPEER_READY")) {
    std::string tmp = std::string(ready) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%u\n", static_cast<unsigned>(ZetoGetProcHandle()));
      std::fclose(f);
      std::rename(tmp.c_str(), ready);
    }
  }
  app->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZetoAppMgr::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
