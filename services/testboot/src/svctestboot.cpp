// A boot library for tolva-launch that stands in for the service process
// boots of the inventory (3023), clock-view (3088) and profile (3036)
// processes in tests. Environment:
//   SVCBOOT_PROC     process number (required)
//   SVCBOOT_MODULES  module names, comma-separated, loaded by name in order
//   SVCBOOT_TMS      task managers to make first, "id:threads,..."
//   SVCBOOT_READY    file written with "<handle>\n" once every module is
//                    initialised
//   SVCBOOT_WEB      "1": the web server is started after the modules'
//                    initialisation, as the service boots of 3000 and 3022 do
// Any failure ends Bootstrap with -1 and a line on standard error.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ModuleMgr.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "svctestboot: %s\n", why.c_str());
  return -1;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const int proc = std::atoi(Env("SVCBOOT_PROC").c_str());
  if (proc <= 0 || proc > 65535) return Fail("SVCBOOT_PROC is not a process number");
  if (!InitProcessEnv(static_cast<uint16_t>(proc), nullptr, false, 0, nullptr, true))
    return Fail("Fail to connect with MDP!");
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  std::stringstream tms(Env("SVCBOOT_TMS"));
  for (std::string item; std::getline(tms, item, ',');) {
    int id = 0, threads = 0;
    if (std::sscanf(item.c_str(), "%d:%d", &id, &threads) != 2 || id <= 0 || id > 255 || threads <= 0)
      return Fail("bad task manager " + item);
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return Fail("task manager " + item + " does not start");
    app->TMInsertTaskMgr(mgr, false);
  }
  std::stringstream modules(Env("SVCBOOT_MODULES"));
  for (std::string name; std::getline(modules, name, ',');)
    if (ModuleMgr::Instance()->LoadModuleByName(name, 0) == nullptr) return Fail("module " + name + " does not load");
  if (ModuleMgr::Instance()->InitAllModules() != 0) return Fail("Error: Modules Init failed, proc will exit!");
  if (Env("SVCBOOT_WEB") == "1" && ZETOWebServer::Instance()->start() != 0) return Fail("the web server does not start");
  const std::string ready = Env("SVCBOOT_READY");
  if (!ready.empty()) {
    if (FILE* f = std::fopen((ready + ".tmp").c_str(), "w")) {
      std::fprintf(f, "%u\n", static_cast<unsigned>(ZetoGetProcHandle()));
      std::fclose(f);
      std::rename((ready + ".tmp").c_str(), ready.c_str());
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
