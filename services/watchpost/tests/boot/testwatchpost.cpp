// The service-monitor process (3006) for tests: task manager 1 as the frame
// task manager, the module "watchpost" loaded and initialised, the main loop
// until StopService. Environment:
//   TOLVA_PROC_HANDLE     handle to register under (else the first free one)
//   TESTWATCHPOST_CA      CA file the IR service's certificate is checked with
//   TESTWATCHPOST_READY   file written once the module is initialised:
//                         "<handle> <web port>\n"
#include <ace/Thread_Manager.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CHttpClient.h"
#include "ModuleMgr.h"
#include "RestGroup.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace {
void WriteText(const char* envName, const std::string& text) {
  const char* path = std::getenv(envName);
  if (path == nullptr) return;
  std::string tmp = std::string(path) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}
}  // namespace

extern "C" int Bootstrap(int, char**) {
  if (const char* ca = std::getenv("TESTWATCHPOST_CA")) CHttpClient::setTrustedCAFile(ca);
  int handle = 0;
  if (const char* h = std::getenv("TOLVA_PROC_HANDLE")) handle = std::atoi(h);
  if (!InitProcessEnv(3006, nullptr, handle > 0, static_cast<uint16_t>(handle), nullptr, true)) {
    std::fprintf(stderr, "testwatchpost: Fail to connect with MDP!\n");
    return -1;
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ACE_Thread_Manager::instance(), 1, 4);
  if (mgr->InitEnv() == 0) {
    ZetoAppMgr::Destroy();
    return 1;
  }
  app->TMInsertTaskMgr(mgr, true);
  Plinth::LoadMRBRestGroup();
  if (ModuleMgr::Instance()->LoadModuleByName("watchpost", 0) == nullptr) {
    std::fprintf(stderr, "testwatchpost: module watchpost not loaded\n");
    return -1;
  }
  int rc = ModuleMgr::Instance()->InitAllModules();
  if (rc != 0) {
    std::fprintf(stderr, "testwatchpost: Init of watchpost failed: %d\n", rc);
    ModuleMgr::Instance()->FiniAllModules();
    return -1;
  }
  ZETOWebServer* web = ZETOWebServer::Instance();
  WriteText("TESTWATCHPOST_READY",
            std::to_string(ZetoGetProcHandle()) + " " + std::to_string(web != nullptr ? web->GetPort() : 0) + "\n");
  std::fprintf(stderr, "testwatchpost: serving as 3006/%u\n", ZetoGetProcHandle());
  app->Run();
  ModuleMgr::Instance()->FiniAllModules();
  ZETOWebServer::Destroy();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZetoAppMgr::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
