#pragma once
// Steps shared by the service-process boot libraries: the frame task
// managers made on the ACE thread manager, the module list loaded by name
// and initialised, and the line a failed start-up leaves on standard error
// for the supervisor and the operator.
#include <ace/Thread_Manager.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ModuleMgr.h"
#include "PlinthTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"
#include "ZetoProcess.h"

namespace bootsteps {

// The reason start-up stops on standard error, prefixed with the boot
// library's name.
inline void Tell(const char* boot, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", boot, why.c_str());
  std::fflush(stderr);
}

// The same, traced first.
inline void Report(const char* boot, const std::string& why) {
  Plinth::Trace("%s", why.c_str());
  Tell(boot, why);
}

// Task manager `id` with `threads` workers on the ACE thread manager,
// inserted as a frame task manager, unless the process has one of that id
// already (traced, nothing made). A manager that cannot start its threads
// ends the process with status 1.
inline void MakeFrameTaskMgr(ZetoAppMgr* app, uint8_t id, int threads, bool announce) {
  if (app->FindTaskMgrByID(id) != nullptr) {
    if (id == 1)
      Plinth::Trace("the task manager 1 has been Initialized!");
    else
      Plinth::Trace("the task manager %d has been Initialized!", static_cast<int>(id));
    return;
  }
  if (announce) Plinth::Trace("Initialize frame task manager %d with max threads num %d", static_cast<int>(id), threads);
  auto* mgr = new ZetoGnlTaskMgr(app, ACE_Thread_Manager::instance(), id, threads);
  if (mgr->InitEnv() == 0) {
    if (id == 1)
      Plinth::Trace("Initialize frame task manager 1 fail!\n");
    else
      Plinth::Trace("Initialize frame task manager %d fail!", static_cast<int>(id));
    std::fprintf(stderr, "task manager %d did not start\n", static_cast<int>(id));
    ZetoAppMgr::Destroy();
    delete mgr;
    ZetoProcessLogExit(1);
  }
  app->TMInsertTaskMgr(mgr, true);
}

// Loads each name in order with flag 0; at the first that does not load,
// `failed` names it and false is returned without loading the rest.
inline bool LoadModules(ModuleMgr* mgr, const std::vector<std::string>& names, std::string& failed) {
  for (const std::string& n : names) {
    if (mgr->LoadModuleByName(n, 0) == nullptr) {
      failed = n;
      return false;
    }
  }
  return true;
}

// A task manager made at start: its id and its number of worker threads.
struct TaskMgrSpec {
  int id;
  int threads;
};

// Makes each task manager of `rows` (elements with `id` and `threads`) on
// the process's thread manager and inserts it, in order; with `initEnv` its
// threads are started first.
template <typename Rows>
void InsertTaskMgrs(ZetoAppMgr* app, const Rows& rows, bool initEnv = false) {
  for (const auto& row : rows) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(row.id), row.threads);
    if (initEnv) mgr->InitEnv();
    app->TMInsertTaskMgr(mgr, false);
  }
}

// The line on standard error that says the process serves (with the number
// of modules it loaded when `mgr` is given); the system tests wait for it
// (the supervisor learns it from the launcher's online pipe).
inline void AnnounceRunning(const char* boot, unsigned procNo, ModuleMgr* mgr = nullptr) {
  if (mgr != nullptr)
    std::fprintf(stderr, "%s: process %u running with %zu modules\n", boot, procNo, mgr->GetLoadedModuleNames().size());
  else
    std::fprintf(stderr, "%s: process %u running\n", boot, procNo);
  std::fflush(stderr);
}

// Runs `start`; an exception it throws is reported like a failed step (it
// would otherwise end the process without a word) and counts as a failure.
template <typename Start>
bool RunGuarded(const char* boot, Start&& start) {
  try {
    return start();
  } catch (const std::exception& e) {
    Report(boot, std::string("start-up failed: ") + e.what());
  } catch (...) {
    Report(boot, "start-up failed: an unknown exception");
  }
  return false;
}

}  // namespace bootsteps
