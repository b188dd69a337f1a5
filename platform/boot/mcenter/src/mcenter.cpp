// The management-centre host process (3001): logging, the message transport,
// task manager 1, the frame services (with task manager 200), reliable events on "MCDB", the
// web server and the centre's modules, then the main loop until StopService
// and an orderly teardown (status 0).
//
// Modules, in this order: "neam" (the IS service), "dromin" (its REST
// resources come before mcconf's stand-in route of the same path), "mcconf",
// "hubkeep", "netwright", "routebook". MCENTER_MODULES (comma-separated)
// replaces the list; MCENTER_READY names a file written with the process
// handle once every module is initialised.
#include <ace/Init_ACE.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "LogProcess.h"
#include "ModuleMgr.h"
#include "PlinthOperLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "ReliableEventProxy.h"
#include "RestGroup.h"
#include "TrapServer.h"
#include "VUDODebugLog.h"
#include "VUDOTrace.h"
#include "ZETOHttpUtils.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kProcNo = 3001;
const char* const kModules = "neam,dromin,mcconf,hubkeep,netwright,routebook";

struct TaskMgrRow {
  uint8_t id;
  int threads;
};
// The key service runs on 1. Commands of the centre's modules run on 200,
// the frame's own task manager: Plinth::Init makes it, sized by the network
// scale, as in every process (a second 200 made here would be refused).
const TaskMgrRow kTaskMgrs[] = {{1, 4}};
constexpr uint8_t kFrameTaskMgr = 200;

[[noreturn]] void Fatal(const std::string& why) {
  VUDO_util::TETrace("%s", why.c_str());
  std::fprintf(stderr, "mcenter: %s\n", why.c_str());
  std::fflush(stderr);
  VUDO_util::FiniDebugLog();
  ZetoProcessLogExit(-1);
}

std::vector<std::string> ModuleNames() {
  const char* list = std::getenv("MCENTER_MODULES");
  std::stringstream in(list != nullptr && *list != '\0' ? list : kModules);
  std::vector<std::string> names;
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

void WriteReady() {
  const char* ready = std::getenv("MCENTER_READY");
  if (ready == nullptr || *ready == '\0') return;
  const std::string tmp = std::string(ready) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%u\n", static_cast<unsigned>(ZetoGetProcHandle()));
    std::fclose(f);
    std::rename(tmp.c_str(), ready);
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int argc, char** argv) {
  (void)argc;
  ACE::init();
  if (argv != nullptr && argv[0] != nullptr) LogProcess::Init(LogProcess::MakeProcessName(argv[0]), 0);
  if (Plinth::SetPreWorkForMessage() != 0) VUDO_util::TETrace("SetPreWorkForMessage failed!");

  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) Fatal("new ZetoAppMgr failed!");
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) Fatal("Fail to connect with MDP!");
  for (const TaskMgrRow& row : kTaskMgrs) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), row.id, row.threads);
    mgr->InitEnv();
    if (app->TMInsertTaskMgr(mgr, false) != 0) Fatal("task manager " + std::to_string(row.id) + " cannot start");
  }
  Plinth::Init();
  if (app->FindTaskMgrByID(kFrameTaskMgr) == nullptr) Fatal("task manager 200 cannot start");
  Plinth::SetFlag(1);

  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) Fatal("no reliable-event service");
  if (int rc = proxy->init("MCDB", VUDO_util::ReliableEventOption{false, true}, nullptr, 1); rc != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Fail to init ReliableEvent! (0x%x)", static_cast<unsigned>(rc));
    Fatal(text);
  }
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr || web->start() != ZETOWEB_OK) Fatal("the web server does not start");

  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) Fatal("ModuleMgr::Instance() failed");
  const std::vector<std::string> names = ModuleNames();
  for (const std::string& name : names)
    if (mgr->LoadModuleByName(name, 0) == nullptr) Fatal("module " + name + " does not load");
  if (mgr->InitAllModules() != 0) {
    mgr->FiniAllModules();
    Fatal("Error: Modules Init failed, proc will exit!");
  }
  WriteReady();
  VUDO_util::TETrace("Management centre started!");
  std::fprintf(stderr, "mcenter: process %u running with %zu modules on web port %d\n", static_cast<unsigned>(kProcNo),
               names.size(), web->GetPort());
  std::fflush(stderr);
  app->Run();

  proxy->stop();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ZETOWebServer::Destroy();
  ZETOHttpUtils::GlobalWebServiceFini();
  // The modules end while the log still exists, so what they log is kept.
  mgr->FiniAllModules();
  VUDO_util::TETrace("Management centre stopped");
  Plinth::EndStopped("mcenter");
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
