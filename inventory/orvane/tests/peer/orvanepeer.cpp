// A boot library that makes tolva-launch the inventory process (3023) with
// the customer module, for the transport test. ORVANEPEER_READY names a file
// written with the process handle once it serves. It creates task manager
// 14 (two threads), loads "patron" and "orvane" by name, initialises the
// modules and runs until stopped.
#include <cstdio>

#include "ModuleMgr.h"
#include "SimBoot.h"
#include "SimBootModules.h"
#include "ZetoAppMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(3023, "orvanepeer: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, 14, 2, false)) return -1;
  for (const char* m : {"patron", "orvane"})
    if (ModuleMgr::Instance()->LoadModuleByName(m, 0) == nullptr) {
      std::fprintf(stderr, "orvanepeer: module %s does not load\n", m);
      return -1;
    }
  if (ModuleMgr::Instance()->InitAllModules() != 0) std::fprintf(stderr, "orvanepeer: a module's Init failed\n");
  tolva_sim::WriteReadyFile("ORVANEPEER_READY");
  return tolva_sim::Serve(app, &tolva_sim::FinishModules);
}
