// The boot library of the kolna-manager process (3022): the process log, the
// message transport and 11 task managers sized by the network scale, the
// debug and progress tasks, configuration and white list, the module list of
// tolva_modules.cfg (or the built-in one), the web server, then the main loop
// until StopService; then an orderly teardown.
//
// A failed start-up step writes its assertion line and ends the process with
// status 1; a normal stop ends it with status 1 too, the modules finalised
// while the process log is still open.
#include <ace/Init_ACE.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "BootSteps.h"
#include "HearthBoot.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "NEP.h"
#include "PlinthOperLog.h"
#include "PlinthProcess.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "ReliableEventProxy.h"
#include "RestGroup.h"
#include "StringUtils.h"
#include "TAO_POA_Initializer.h"
#include "TNCfgMgr.h"
#include "TraceClient.h"
#include "TrapServer.h"
#include "VUDODebugLog.h"
#include "VUDODebugTask.h"
#include "VUDOProgress.h"
#include "VUDOTrace.h"
#include "ZETOHttpUtils.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kProcNo = 3022;
const char* const kBoot = "hearth";
const char* const kConfDir = "/common/concordmgr/conf";
const char* const kModuleFile = "/common/concordmgr/conf/tolva_modules.cfg";
const char* const kUrlFile = "/common/concordmgr/conf/url_batis.json";

// The ORB's object adapter is set up when the library loads.
const int g_poa = TAO_POA_Initializer::init();

[[noreturn]] void Fatal(int line, const std::string& why) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                               "kolnautil", line, "false");
  std::fprintf(stderr, "%s: %s\n", kBoot, why.c_str());
  VUDO_util::FiniDebugLog();
  ZetoProcessLogExit(1);
}

bool InitTaskMgr() {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  setTaskmgrMaxThreadNum(100);
  Plinth::Trace("set taskmgr max thread setting num to %d", 100);
  const unsigned int scale = Plinth::GetMGMTSize();
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) {
    Plinth::Trace("Fail to connect with MDP! [main]");
    return false;
  }
  Plinth::Trace("Succeed to connect with MDP! [main]");
  bootsteps::InsertTaskMgrs(app, hearth::TaskMgrTable(scale), true);
  Plinth::Trace("Succeed to create taskmgr! [main]");
  return true;
}

bool LoadModule(const std::string& root) {
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("[LoadModule]get ModuleMgr null");
    return false;
  }
  std::string failed;
  if (bootsteps::LoadModules(mgr, hearth::ModuleList(root + kModuleFile), failed)) return true;
  bootsteps::Report(kBoot, format("Error: Load Module %s failed, Hearth will exit!", failed.c_str()));
  return false;
}

// The host pieces after the modules: the process log, the trace client, the
// application manager.
void ReleaseHostPieces() {
  LogProcess::Destroy();
  ZETOcommon::TraceClient::Destroy();
  ZetoAppMgr::Destroy();
}

bool InitModule() {
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("[InitModule]get ModuleMgr null");
    return false;
  }
  if (mgr->InitAllModules() == 0) return true;
  Plinth::Trace("Error: Modules Init failed, ems will exit!");
  mgr->FiniAllModules();
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int, char** argv) {
  (void)g_poa;
  ACE::init();
  if (argv == nullptr || argv[0] == nullptr)
    Plinth::Trace("InitDebugLog failed: argv is NULL!");
  else
    LogProcess::Init(argv[0], 0);
  if (Plinth::SetPreWorkForMessage() != 0) Plinth::Trace("SetPreWorkForMessage failed!");
  if (!InitTaskMgr()) Fatal(149, "Fail to connect with MDP! [main]");
  VUDO_util::InitDebugTask(1);
  VUDO_util::InitProgressTask(250);
  Plinth::Init();
  Plinth::SetFlag(1);

  ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance();
  const std::string root = cfg->GetAppPackageRootPath();
  if (!cfg->LoadCfgFile(root + kConfDir)) Plinth::Trace("LoadCfgFile cfgitem.cfg failed!");
  if (Plinth::QWhiteList::Instance()->Init(root + kConfDir + "/") != 0) Fatal(173, "white list unusable");
  if (!LoadModule(root)) Fatal(88, "LoadModule failed");
  if (!InitModule()) Fatal(96, "Error: Modules Init failed, ems will exit!");
  NEP::Init(10, 1);
  if (ns_mantlekit::IsCloudNode()) {
    ZETOWebServer* web = ZETOWebServer::Instance();
    if (web == nullptr || web->start() != 0)
      Plinth::Trace("EventManagerImpl::initialize(), ZETOWebServer start failed.");
  }
  if (ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance()) trace->initMonitor();
  cfg->LoadUrlJsonFile(kUrlFile);
  bootsteps::AnnounceRunning(kBoot, kProcNo, ModuleMgr::Instance());

  ZetoGetAppMgr()->Run();
  if (VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance()) proxy->stop();
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZETOWebServer::Destroy();
  ZETOHttpUtils::GlobalWebServiceFini();
  // The modules end while the log and the application manager still exist.
  ModuleMgr::Instance()->FiniAllModules();
  Plinth::EndStoppedWith(kBoot, &ReleaseHostPieces, 1);
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
