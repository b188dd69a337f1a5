// The boot library of the inventory process (3023): logging, the message
// transport, 18 task managers, the frame services, configuration and white
// list, reliable events on "InventoryDB", the module list and the plug-ins,
// then the main loop until StopService; then an orderly teardown.
//
// A failed start-up step ends the process with status 255 after its reason is
// logged; a normal stop ends it with _exit(-1) (status 255) too, the modules
// finalised after the process log and the application manager are gone.
#include <ace/Init_ACE.h>
#include <ace/Reactor.h>
#include <ace/Timer_Queue.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BootSteps.h"
#include "LogProcess.h"
#include "ModuleMgr.h"
#include "NEP.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "ReliableEventProxy.h"
#include "RestGroup.h"
#include "StockhostBoot.h"
#include "TNCfgMgr.h"
#include "TraceClient.h"
#include "TrapServer.h"
#include "VUDODebugLog.h"
#include "VUDOProgress.h"
#include "VUDOTrace.h"
#include "ZETOHttpUtils.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kProcNo = 3023;
const char* const kBoot = "stockhost";
const char* const kConfDir = "/common/inventory/conf";
const char* const kUrlFile = "/common/inventory/conf/url_batis.json";

// Logs why start-up stops, writes out the log and ends the process.
[[noreturn]] void Fatal(const char* why) {
  VUDO_util::TETrace("%s", why);
  std::fprintf(stderr, "%s: %s\n", kBoot, why);
  VUDO_util::FiniDebugLog();
  ZetoProcessLogExit(-1);
}

bool InitTaskMgr() {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) {
    VUDO_util::TETrace("new ZetoAppMgr failed!");
    return false;
  }
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) {
    VUDO_util::TETrace("Fail to connect with MDP! [main]");
    std::fprintf(stderr, "%s: Fail to connect with MDP! [main]\n", kBoot);
    return false;
  }
  bootsteps::InsertTaskMgrs(app, stockhost::TaskMgrTable(), true);
  VUDO_util::TETrace("Succeed to create taskmgr! [main]");
  return true;
}

bool InitDBConn() {
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return false;
  VUDO_util::ReliableEventOption option{false, true};
  int rc = proxy->init("InventoryDB", option, nullptr, 1);
  if (rc != 0) {
    VUDO_util::TETrace("Error: Fail to init ReliableEvent!");
    return false;
  }
  return true;
}

bool InitModule() {
  VUDO_util::TETrace("InitModule() begin!");
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    VUDO_util::TETrace("ModuleMgr::Instance() failed: call ModuleMgr::Instance null.");
    return false;
  }
  VUDO_util::TETrace("ModuleMgr::Instance() success");
  if (mgr->InitAllModules() != 0) {
    VUDO_util::TETrace("Error: Modules Init failed, proc will exit!");
    mgr->FiniAllModules();
    return false;
  }
  VUDO_util::TETrace("Succeed to init module!");
  return true;
}

// Cancels the timers still queued in the main loop's reactor, earliest first,
// without their close hooks.
void CancelReactorTimers(ZetoAppMgr* app) {
  ACE_Reactor* reactor = app->GetReactor();
  if (reactor == nullptr) return;
  ACE_Timer_Queue* queue = reactor->timer_queue();
  while (queue != nullptr && !queue->is_empty()) {
    ACE_Timer_Node_T<ACE_Event_Handler*>* first = queue->get_first();
    if (first == nullptr || queue->cancel(first->get_timer_id(), nullptr, 1) == 0) break;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int argc, char** argv) {
  (void)argc;
  ACE::init();
  if (argv == nullptr || argv[0] == nullptr)
    VUDO_util::TETrace("InitDebugLog argv is NULL!");
  else
    LogProcess::Init(argv[0], 0);
  if (Plinth::SetPreWorkForMessage() != 0) VUDO_util::TETrace("SetPreWorkForMessage failed!");
  if (!InitTaskMgr()) Fatal("InitTaskMgr failed!");
  VUDO_util::InitProgressTask(250);
  Plinth::Init();
  Plinth::SetFlag(1);

  ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
  if (cfg == nullptr) return -1;
  const std::string confDir = cfg->GetAppPackageRootPath() + kConfDir;
  if (!cfg->LoadCfgFile(confDir)) VUDO_util::TETrace("LoadCfgFile cfgitem.cfg failed!");
  Plinth::QWhiteList* white = Plinth::QWhiteList::Instance();
  if (white == nullptr) return -1;
  if (white->Init(confDir + "/") != 0) Fatal("Init strCfgFilePath failed!");
  if (!InitDBConn()) Fatal("InitDBConn failed!");
  std::string failed;
  if (!stockhost::LoadModule(stockhost::ModuleList(), failed)) {
    std::fprintf(stderr, "%s: LoadModule has error:%s\n", kBoot, failed.c_str());
    Fatal("LoadModule failed!");
  }
  if (!InitModule()) Fatal("InitModule failed!");
  NEP::Init(245, 1);
  VUDO_util::TETrace("Stockhost Started!");
  VUDO_util::SwapSDMgrInst();
  ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance();
  if (trace == nullptr) return -1;
  trace->initMonitor();
  cfg->LoadUrlJsonFile(kUrlFile);

  VUDO_util::TETrace("Inventory start!!!");
  bootsteps::AnnounceRunning(kBoot, kProcNo, ModuleMgr::Instance());
  ZetoGetAppMgr()->Run();

  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) {
    VUDO_util::TETrace("FinishInit ZetoAppMgr::Instance() return null");
    return -1;
  }
  CancelReactorTimers(app);
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return -1;
  proxy->stop();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZETOWebServer::Destroy();
  ZETOHttpUtils::GlobalWebServiceFini();
  // The host pieces go first (trace client, process log, application
  // manager), then the modules are finalised; the process ends with -1.
  Plinth::EndStoppedWith(
      kBoot,
      [] {
        Plinth::DestroyZeto();
        if (ModuleMgr* mgr = ModuleMgr::Instance()) mgr->FiniAllModules();
      },
      -1);
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
