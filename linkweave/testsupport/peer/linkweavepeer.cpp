// A boot library that makes tolva-launch a small service process with the
// fibre module, for the transport test. Environment:
//   LINKWEAVEPEER_PROC   process number (required)
//   LINKWEAVEPEER_READY  file written once the process serves: "<handle>\n"
// It creates task managers 8 and 246, loads the module "linkweave" by name,
// initialises the modules and runs until stopped.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace {

void WriteReady(const std::string& text) {
  const char* path = std::getenv("LINKWEAVEPEER_READY");
  if (path == nullptr) return;
  const std::string tmp = std::string(path) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const char* procText = std::getenv("LINKWEAVEPEER_PROC");
  if (procText == nullptr) return -1;
  if (!InitProcessEnv(static_cast<uint16_t>(std::atoi(procText)), nullptr, false, 0, nullptr, true)) {
    std::fprintf(stderr, "linkweavepeer: Fail to connect with MDP!\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{8, 4}, {246, 2}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return -1;
    app->TMInsertTaskMgr(mgr, false);
  }
  if (ModuleMgr::Instance()->LoadModuleByName("linkweave", 0) == nullptr) return -1;
  if (ModuleMgr::Instance()->InitAllModules() != 0) return -1;
  WriteReady(std::to_string(ZetoGetProcHandle()) + "\n");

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
