// A boot library for tolva-launch doing what the dispatcher process's boot
// library does: registers as process 4032, creates task managers 1 and 100
// with 200 worker threads each, loads the module "relaywick", initialises the
// modules and runs until StopService. RELAYWICKBOOT_READY names a file
// written with the process handle once it serves.
#include <utility>

#include "SimBoot.h"
#include "SimBootModules.h"
#include "ZetoAppMgr.h"

extern "C" int Bootstrap(int, char**) {
  if (!tolva_sim::RegisterProcess(4032, "Fail to connect with MDP! [main]")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{1, 200}, {100, 200}})
    if (!tolva_sim::AddTaskMgr(app, static_cast<uint8_t>(id), threads, false)) return -1;
  if (!tolva_sim::StartModules({"relaywick"}, nullptr, "Error: Modules Init failed, proc will exit!")) return -1;
  tolva_sim::WriteReadyFile("RELAYWICKBOOT_READY");
  return tolva_sim::Serve(app, &tolva_sim::FinishModules);
}
