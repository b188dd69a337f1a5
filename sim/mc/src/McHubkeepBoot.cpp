// A management-centre boot library for tolva-launch (`tolva-launch --name mc
// mchubkeep`): registers as process 3001, makes task managers 200 and 1 as
// the host does, loads the modules "neam" (the IS service) and "hubkeep" (the
// NE manager centre), initialises them and runs until StopService.
// MCHUBKEEP_READY names a file written with the process handle once it serves.
#include <utility>

#include "SimBoot.h"
#include "SimBootModules.h"
#include "ZetoAppMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(3001, "mchubkeep: cannot register as process 3001")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{200, 16}, {1, 4}})
    if (!tolva_sim::AddTaskMgr(app, static_cast<uint8_t>(id), threads, true)) return -1;
  if (!tolva_sim::StartModules({"neam", "hubkeep"}, "mchubkeep: cannot load module ",
                               "mchubkeep: module initialisation failed"))
    return -1;
  tolva_sim::WriteReadyFile("MCHUBKEEP_READY");
  return tolva_sim::Serve(app, &tolva_sim::FinishModules);
}
