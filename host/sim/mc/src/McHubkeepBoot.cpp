// A management-centre boot library for tolva-launch (`tolva-launch --name mc
// mchubkeep`): registers as process 3001, makes task managers 200 and 1 as
// the host does, loads the modules "neam" (the IS service) and "hubkeep" (the
// NE manager centre), initialises them and runs until StopService.
// MCHUBKEEP_READY names a file written with the process handle once it serves.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!InitProcessEnv(3001, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "mchubkeep: cannot register as process 3001\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{200, 16}, {1, 4}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return -1;
    app->TMInsertTaskMgr(mgr, true);
  }
  for (const char* name : {"neam", "hubkeep"}) {
    if (ModuleMgr::Instance()->LoadModuleByName(name, 0) == nullptr) {
      std::fprintf(stderr, "mchubkeep: cannot load module %s\n", name);
      return -1;
    }
  }
  if (ModuleMgr::Instance()->InitAllModules() != 0) {
    std::fprintf(stderr, "mchubkeep: module initialisation failed\n");
    ModuleMgr::Instance()->FiniAllModules();
    return -1;
  }
  if (const char* path = std::getenv("MCHUBKEEP_READY")) {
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
