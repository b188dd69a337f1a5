// The boot library of the profile process (3036): the process log, the
// message transport, one module per "load<name>.cfg" file of the load-module
// folder, the frame services and the main loop until StopService. Every step
// goes to the "BootLog" logger whatever the process log level.
//
// A failed start-up step ends the process with status 1 after its reason is
// logged; a normal stop ends it with status 0, the modules finalised while
// the process log is still open.
#include <ace/Init_ACE.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BootSteps.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "NEP.h"
#include "PlinthOperLog.h"
#include "PlinthTrace.h"
#include "QuorranBoot.h"
#include "RestGroup.h"
#include "TraceClient.h"
#include "TrapServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"

namespace {

constexpr uint16_t kProcNo = 3036;
const char* const kBoot = "quorran";

void Boot(const char* function, int line, const std::string& text) {
  LogProcess::ForceLog("BootLog", LOG_LEVEL_FATAL, text, LocationInfo("process_init", function, line));
}

// The boot line of a stop, on standard error too, and the process log closed.
void LogHandle(const std::string& text) {
  Boot("LogHandle", 74, text);
  std::fprintf(stderr, "%s: %s\n", kBoot, text.c_str());
  std::fflush(stderr);
  LogProcess::Destroy();
}

bool LoadModule() {
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    Boot("LoadModule", 166, "---Profile Proccess--- get module manager failed!");
    return false;
  }
  std::string root;
  ns_mantlekit::EmfGetServerPath(root, "", "");
  std::vector<std::string> names;
  if (!quorran::ModuleList(quorran::LoadModuleDir(root), names)) {
    Boot("LoadModule", 173, "---Profile Proccess--- get module list failed!");
    return false;
  }
  for (const std::string& name : names) {
    if (mgr->LoadModuleByName(name, 0) == nullptr) {
      Boot("LoadModule", 184, "---Profile Proccess---  Load Module Faile : " + name);
      std::fprintf(stderr, "%s: Load Module Faile : %s\n", kBoot, name.c_str());
      return false;
    }
    Boot("LoadModule", 187, "---Profile Proccess---  Load Module Success : " + name);
  }
  return true;
}

bool InitModule() {
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    Boot("InitModule", 210, "---Profile Proccess---  get module manager failed!");
    return false;
  }
  if (mgr->InitAllModules() == 0) return true;
  Boot("InitModule", 215, "---Profile Proccess---  Modules Init failed, ems will exit! \n");
  mgr->FiniAllModules();
  return false;
}

bool StartProcess() {
  ACE::init();
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) {
    LogHandle("PROFILE proccess new ZetoAppMgr failed!");
    return false;
  }
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) {
    ZetoAppMgr::Destroy();
    LogHandle("---Profile Proccess--- InitProcessEnv Failed!");
    return false;
  }
  Boot("StartProcess", 101, "---Profile Proccess--- InitProcessEnv Success!");
  ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance();
  if (trace != nullptr && trace->initMonitor() == -1) Plinth::Trace("init Moinitor failed.");
  if (!LoadModule()) {
    ZetoAppMgr::Destroy();
    LogHandle("---Profile Proccess--- LoadModule Failed!");
    return false;
  }
  Boot("StartProcess", 114, "---Profile Proccess--- LoadModule Success!!");
  if (!InitModule()) {
    ZetoAppMgr::Destroy();
    Boot("StartProcess", 119, "---Profile Proccess--- InitModule Failed!");
    std::fprintf(stderr, "%s: InitModule Failed!\n", kBoot);
    return false;
  }
  Boot("StartProcess", 122, "---Profile Proccess--- InitModule Success!");
  Plinth::Init();
  Plinth::SetFlag(1);
  NEP::Init(81, 1);
  bootsteps::AnnounceRunning(kBoot, kProcNo, ModuleMgr::Instance());

  app->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  if (ModuleMgr* mgr = ModuleMgr::Instance())
    mgr->FiniAllModules();
  else
    Boot("StartProcess", 138, "---Profile Proccess--- get module manager failed for Fini!");
  Boot("StartProcess", 143, "---Profile Proccess--- StartProcess Success!");
  Plinth::EndStopped(kBoot);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int, char** argv) {
  LogProcess::Init(argv != nullptr && argv[0] != nullptr ? argv[0] : kBoot, 0);
  ZetoProcessLogExit(bootsteps::RunGuarded(kBoot, StartProcess) ? 0 : 1);
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
