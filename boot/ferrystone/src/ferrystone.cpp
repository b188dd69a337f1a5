// The boot library of the dispatcher process (4032): the process log, the
// message transport, the module "relaywick", the message-bus groups, then
// task managers 1 (unless a module made it) and 100 with 200 workers each,
// and the main loop until StopService.
//
// A failed start-up step ends the process with status 1 after its reason is
// logged; a normal stop ends it with status 0, the modules finalised while
// the process log is still open.
#include <ace/Init_ACE.h>
#include <unistd.h>

#include "BootSteps.h"
#include "LogProcess.h"
#include "ModuleMgr.h"
#include "PlinthTrace.h"
#include "RestGroup.h"
#include "StringUtils.h"
#include "TraceClient.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"

namespace {

constexpr uint16_t kProcNo = 4032;
const char* const kBoot = "ferrystone";

bool Start(int, char** argv) {
  Plinth::Trace("start ferrystone begin,first to init ACE");
  ACE::init();
  Plinth::Trace("Init Log Plugin");
  LogProcess::Init(argv != nullptr && argv[0] != nullptr ? argv[0] : kBoot, 0);
  Plinth::Trace("start init ZetoAppMgr");
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) {
    bootsteps::Tell(kBoot, "FERRYSTONE proccess new ZetoAppMgr failed!");
    LogProcess::Destroy();
    return false;
  }
  Plinth::Trace("start init ProcessEnv");
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) {
    ZetoAppMgr::Destroy();
    bootsteps::Tell(kBoot, "Fail to connect with MDP! [main]");
    LogProcess::Destroy();
    return false;
  }
  ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance();
  if (trace != nullptr && trace->initMonitor() == -1) Plinth::Trace("init Moinitor failed.");

  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) return false;
  Plinth::Trace("Load Moudle relaywick");
  std::string failed;
  if (!bootsteps::LoadModules(mgr, {"relaywick"}, failed)) {
    bootsteps::Report(kBoot, format("Error: Load Module %s failed, ferrystone will exit!\n", failed.c_str()));
    return false;
  }
  Plinth::LoadMRBRestGroup();
  Plinth::Trace("start init Moudle and TaskMgr");
  mgr = ModuleMgr::Instance();
  if (mgr == nullptr) return false;
  if (mgr->InitAllModules() != 0) {
    bootsteps::Report(kBoot, "Error: Modules Init failed, ems will exit! \n");
    mgr->FiniAllModules();
    return false;
  }
  bootsteps::MakeFrameTaskMgr(app, 1, 200, false);
  bootsteps::MakeFrameTaskMgr(app, 100, 200, false);
  Plinth::Trace("\n===================================");
  Plinth::Trace("\n===== ferrystone start !!! =====");
  Plinth::Trace("\n===================================\n");
  bootsteps::AnnounceRunning(kBoot, kProcNo);

  ZetoGetAppMgr()->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  if (ModuleMgr* m = ModuleMgr::Instance()) m->FiniAllModules();
  Plinth::EndStopped(kBoot);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int argc, char** argv) {
  ZetoProcessLogExit(bootsteps::RunGuarded(kBoot, [&] { return Start(argc, argv); }) ? 0 : 1);
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
