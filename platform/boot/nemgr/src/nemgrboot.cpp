// The NE-manager host process. Its process number comes from the arguments
// ("--proc N" or a bare number); it loads the NE protocol adapter
// "kestrelgate", the NE synchronisation state "syncroll" and the NE-manager
// module "nemgr" (NEMGR_MODULES, a comma-separated list, replaces that
// list), initialises them and serves until it is stopped. Commands run on
// task manager 1 (4 threads), the synchronisation-state query on task
// manager 200 (2 threads). NEMGR_READY names a file written with the process
// handle once every module is initialised. The process holds a connection
// per GNE besides its database and transport descriptors: its open-file
// limit is raised to the hard limit.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskMgr.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "nemgrboot: %s\n", why.c_str());
  return -1;
}

int ProcFromArgs(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--proc") == 0 && i + 1 < argc) a = argv[++i];
    char* end = nullptr;
    const long v = std::strtol(a, &end, 10);
    if (end != a && *end == '\0') return v > 0 && v <= 65535 ? static_cast<int>(v) : -1;
  }
  return -1;
}

// The soft open-file limit raised to the hard one (a thousand GNEs take a
// thousand descriptors); a limit that cannot be raised is kept and said.
void RaiseFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == lim.rlim_max) return;
  const rlim_t was = lim.rlim_cur;
  lim.rlim_cur = lim.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &lim) != 0)
    std::fprintf(stderr, "nemgrboot: the open-file limit stays at %llu\n", static_cast<unsigned long long>(was));
}

}  // namespace

extern "C" int Bootstrap(int argc, char** argv) {
  const int proc = ProcFromArgs(argc, argv);
  if (proc < 0) return Fail("no process number: give --proc N (1 to 65535)");
  RaiseFileLimit();
  if (!InitProcessEnv(static_cast<uint16_t>(proc), nullptr, false, 0, nullptr, true))
    return Fail("Fail to connect with MDP!");
  {
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 4);
    if (mgr->InitEnv() != 1 || app->TMInsertTaskMgr(mgr, false) != 0) return Fail("task manager 1 cannot start");
    auto* sync = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 200, 2);
    if (sync->InitEnv() != 1 || app->TMInsertTaskMgr(sync, false) != 0) return Fail("task manager 200 cannot start");
  }
  const char* list = std::getenv("NEMGR_MODULES");
  std::stringstream modules(list != nullptr && *list != '\0' ? list : "kestrelgate,syncroll,nemgr");
  std::string loaded;
  for (std::string name; std::getline(modules, name, ',');) {
    if (ModuleMgr::Instance()->LoadModuleByName(name, 0) == nullptr) return Fail("module " + name + " does not load");
    loaded += (loaded.empty() ? "" : ",") + name;
  }
  if (ModuleMgr::Instance()->InitAllModules() != 0) return Fail("Error: Modules Init failed, proc will exit!");
  std::stringstream names(loaded);
  for (std::string name; std::getline(names, name, ',');) {
    ModuleObject* m = ModuleMgr::Instance()->FindModule(name);
    std::fprintf(stderr, "nemgrboot: process %d module %s number %d initialised\n", proc, name.c_str(),
                 m != nullptr ? m->GetModuleID() : -1);
  }
  const char* ready = std::getenv("NEMGR_READY");
  if (ready != nullptr && *ready != '\0') {
    const std::string tmp = std::string(ready) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "%u\n", static_cast<unsigned>(ZetoGetProcHandle()));
      std::fclose(f);
      std::rename(tmp.c_str(), ready);
    }
  }
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  app->Run();
  app->ExitThreads();
  ZetoWaitThreadExit();
  ModuleMgr::Instance()->FiniAllModules();
  ZetoAppMgr::Destroy();
  std::fprintf(stderr, "nemgrboot: process %d stopped\n", proc);
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
