// The boot library of the service-monitor process (3006): the process log,
// the REST exchange limits, the message transport, the module "watchpost",
// the message-bus groups, task manager 1 sized by the network scale (unless
// a module made it), the modules' start-up and the main loop until
// StopService.
//
// A failed start-up step ends the process with status 1 after its reason is
// logged; a normal stop ends it with status 0, the modules finalised while
// the process log is still open.
#include <ace/Init_ACE.h>
#include <unistd.h>

#include "BootSteps.h"
#include "LogProcess.h"
#include "ModuleMgr.h"
#include "NETPHttpMsg.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "RestGroup.h"
#include "StringUtils.h"
#include "TraceClient.h"
#include "WardtowerBoot.h"
#include "ZETOHttpUtils.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kProcNo = 3006;
const char* const kBoot = "wardtower";

bool Fail(const std::string& why) {
  bootsteps::Report(kBoot, why);
  LogProcess::Destroy();
  return false;
}

// A step that ends start-up with no trace of its own: the reason only on
// standard error, for the supervisor.
bool Quit(const std::string& why) {
  bootsteps::Tell(kBoot, why);
  LogProcess::Destroy();
  return false;
}

bool Start(char** argv) {
  ACE::init();
  Plinth::Trace("Init Log Plugin");
  LogProcess::Init(argv != nullptr && argv[0] != nullptr ? argv[0] : kBoot, 0);
  Plinth::Trace("start init ZetoAppMgr");
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) return Quit("new ZetoAppMgr failed!");
  const unsigned int n = Plinth::GetFrameTaskMgrMaxThreadNum(kProcNo);
  if (n > 50) {
    setTaskmgrMaxThreadNum(100);
    Plinth::Trace("set taskmgr max thread setting num to %d", 100);
  }
  Plinth::Trace("start init ProcessEnv");
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  NETP::SetHttpSendTaskParams(60, 10, static_cast<int>(n));
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) {
    ZetoAppMgr::Destroy();
    return Quit("Fail to connect with MDP! [main]");
  }
  ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance();
  if (trace != nullptr && trace->initMonitor() == -1) Plinth::Trace("init Moinitor failed.");

  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) return Quit("no module manager");
  Plinth::Trace("Load Moudle watchpost");
  std::string failed;
  if (!bootsteps::LoadModules(mgr, {"watchpost"}, failed))
    return Fail(format("Error: Load Module %s failed!\n", failed.c_str()));
  Plinth::LoadMRBRestGroup();
  Plinth::Trace("start init Moudle and TaskMgr");
  bootsteps::MakeFrameTaskMgr(app, 1, wardtower::FrameThreads(Plinth::GetMGMTSize()), true);
  mgr = ModuleMgr::Instance();
  if (mgr == nullptr) return Quit("no module manager");
  if (mgr->InitAllModules() != 0) {
    Plinth::Trace("Error: Modules Init failed, ems will exit! \n");
    mgr->FiniAllModules();
    return Quit("Error: Modules Init failed, ems will exit! \n");
  }
  Plinth::Trace("\n===== Wardtower start !!! =====");
  bootsteps::AnnounceRunning(kBoot, kProcNo);

  ZetoGetAppMgr()->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  mgr->FiniAllModules();
  ZETOWebServer::Destroy();
  ZETOHttpUtils::GlobalWebServiceFini();
  Plinth::EndStopped(kBoot);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int, char** argv) {
  Plinth::Trace("start Wardtower begin");
  ZetoProcessLogExit(bootsteps::RunGuarded(kBoot, [&] { return Start(argv); }) ? 0 : 1);
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
