// A boot library that makes tolva-launch the inventory process (3023) with
// the customer module, for the transport test. ORVANEPEER_READY names a file
// written with the process handle once it serves. It creates task manager
// 14 (two threads), loads "patron" and "orvane" by name, initialises the
// modules and runs until stopped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!InitProcessEnv(3023, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "orvanepeer: cannot register with the message transport\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 14, 2);
  if (mgr->InitEnv() == 0) return -1;
  app->TMInsertTaskMgr(mgr, false);
  for (const char* m : {"patron", "orvane"})
    if (ModuleMgr::Instance()->LoadModuleByName(m, 0) == nullptr) {
      std::fprintf(stderr, "orvanepeer: module %s does not load\n", m);
      return -1;
    }
  if (ModuleMgr::Instance()->InitAllModules() != 0) std::fprintf(stderr, "orvanepeer: a module's Init failed\n");
  if (const char* path = std::getenv("ORVANEPEER_READY")) {
    std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%u\n", ZetoGetProcHandle());
      std::fclose(f);
      std::rename(tmp.c_str(), path);
    }
  }
  app->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ModuleMgr::Instance()->FiniAllModules();
  ZetoAppMgr::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
