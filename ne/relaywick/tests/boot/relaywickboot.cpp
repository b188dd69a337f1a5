// A boot library for tolva-launch doing what the dispatcher process's boot
// library does: registers as process 4032, creates task managers 1 and 100
// with 200 worker threads each, loads the module "relaywick", initialises the
// modules and runs until StopService. RELAYWICKBOOT_READY names a file
// written with the process handle once it serves.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!InitProcessEnv(4032, nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "Fail to connect with MDP! [main]\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{1, 200}, {100, 200}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return -1;
    app->TMInsertTaskMgr(mgr, false);
  }
  if (ModuleMgr::Instance()->LoadModuleByName("relaywick", 0) == nullptr) return -1;
  if (ModuleMgr::Instance()->InitAllModules() != 0) {
    std::fprintf(stderr, "Error: Modules Init failed, proc will exit!\n");
    ModuleMgr::Instance()->FiniAllModules();
    return -1;
  }
  if (const char* path = std::getenv("RELAYWICKBOOT_READY")) {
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
