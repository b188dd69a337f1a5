// A process for tests with the module "skellit": task manager 1 with four
// threads, the module loaded and initialised, the main loop until
// StopService, the process log written out at the end. Environment:
//   TOLVA_PROC_HANDLE   handle to register under (else the first free one)
//   TESTSKELLIT_READY   file written once the module is initialised: "<handle>\n"
#include <ace/Thread_Manager.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LogProcess.h"
#include "ModuleMgr.h"
#include "PlinthProcess.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

extern "C" int Bootstrap(int, char**) {
  int handle = 0;
  if (const char* h = std::getenv("TOLVA_PROC_HANDLE")) handle = std::atoi(h);
  if (!InitProcessEnv(3023, nullptr, handle > 0, static_cast<uint16_t>(handle), nullptr, true)) {
    std::fprintf(stderr, "testskellit: Fail to connect with MDP!\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ACE_Thread_Manager::instance(), 1, 4);
  if (mgr->InitEnv() == 0) {
    ZetoAppMgr::Destroy();
    return 1;
  }
  app->TMInsertTaskMgr(mgr, true);
  if (ModuleMgr::Instance()->LoadModuleByName("skellit", 0) == nullptr) {
    std::fprintf(stderr, "testskellit: module skellit not loaded\n");
    return -1;
  }
  int rc = ModuleMgr::Instance()->InitAllModules();
  if (rc != 0) {
    std::fprintf(stderr, "testskellit: Init of skellit failed: %d\n", rc);
    ModuleMgr::Instance()->FiniAllModules();
    return -1;
  }
  if (const char* ready = std::getenv("TESTSKELLIT_READY")) {
    std::string tmp = std::string(ready) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%u\n", ZetoGetProcHandle());
      std::fclose(f);
      std::rename(tmp.c_str(), ready);
    }
  }
  std::fprintf(stderr, "testskellit: serving as 3023/%u\n", ZetoGetProcHandle());
  app->Run();
  ModuleMgr::Instance()->FiniAllModules();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZetoAppMgr::Destroy();
  // The launcher leaves without static destructors: write the buffered log
  // lines out now.
  LogProcess::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
