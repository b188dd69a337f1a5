// A boot library that makes tolva-launch a small service process using the
// clock library, for the transport test. Environment:
//   TEMPORAPEER_PROC     process number (required)
//   TEMPORAPEER_TIMEOUT  request time-out file to load
//   TEMPORAPEER_READY    file written once the process serves: "<handle>\n"
// It loads the module "tempora" by name and initialises it, starts the
// progress task on task manager 250 and serves (byte bodies):
//   0x7101 on task manager 8: body "<code> <default>": answers the time-out
//          of that command code as decimal text
//   0x7102 on task manager 8: body "<mission>": registers the mission, reports
//          20, then a section of 50 % in 4 steps, then waits (at most 30 s)
//          for the client to cancel; answers "canceled" or "done"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "CmdMSG.h"
#include "ModuleMgr.h"
#include "TNProgressIF.h"
#include "TNReqTimeoutIF.h"
#include "TestPeerSupport.h"
#include "VUDOProgress.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

namespace {

using tolva_test::PeerBody;

int OnTimeout(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  int code = 0, def = 0;
  if (std::sscanf(PeerBody(req).c_str(), "%d %d", &code, &def) != 2) return 3;
  answer = std::to_string(VUDO_util::TNReqTimeoutIF::Instance()->GetReqTimeoutByDefault(code, def));
  return 0;
}

int OnMission(CmdMSG* req, std::string& answer, ZetoGnlTask* task) {
  const long mission = std::atol(PeerBody(req).c_str());
  VUDO_util::TNProgressRegister reg(mission, task);
  VUDO_util::TNProgressIF* p = VUDO_util::TNProgressIF::Instance();
  p->SendProgress(20, "start");
  p->SetProgressSection(50, 4);
  for (int i = 0; i < 4; ++i) p->SendSectionStep("step");
  for (int i = 0; i < 3000 && !p->IsAbort(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  answer = p->IsAbort() ? "canceled" : "done";
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("TEMPORAPEER_PROC");
  if (!proc) return -1;
  if (!tolva_test::ConnectPeer(*proc, 0, "temporapeer: Fail to connect with MDP!")) return -1;
  for (auto [id, threads] : {std::pair<int, int>{8, 3}, {250, 2}})
    if (!tolva_test::AddPeerTaskMgr(id, threads)) return -1;
  if (VUDO_util::InitProgressTask(250) != 0) return -1;
  if (ModuleMgr::Instance()->LoadModuleByName("tempora", 0) == nullptr) return -1;
  if (ModuleMgr::Instance()->InitAllModules() != 0) return -1;
  if (const char* file = std::getenv("TEMPORAPEER_TIMEOUT"))
    VUDO_util::TNReqTimeoutIF::Instance()->LoadTimeoutCfgFile(file);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7101, 8, nullptr, &OnTimeout);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7102, 8, nullptr, &OnMission);
  tolva_test::WritePeerReady("TEMPORAPEER_READY");
  return tolva_test::ServePeer(true);
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
