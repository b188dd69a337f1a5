// A boot library that makes tolva-launch a small service process with the
// fibre module, for the transport test. Environment:
//   LINKWEAVEPEER_PROC   process number (required)
//   LINKWEAVEPEER_READY  file written once the process serves: "<handle>\n"
// It creates task managers 8 and 246, loads the module "linkweave" by name,
// initialises the modules and runs until stopped.
#include <optional>

#include "ModuleMgr.h"
#include "TestPeerSupport.h"
#include "ZetoProcess.h"

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("LINKWEAVEPEER_PROC");
  if (!proc) return -1;
  if (!tolva_test::ConnectPeer(*proc, 0, "linkweavepeer: Fail to connect with MDP!")) return -1;
  for (auto [id, threads] : {std::pair<int, int>{8, 4}, {246, 2}})
    if (!tolva_test::AddPeerTaskMgr(id, threads)) return -1;
  if (ModuleMgr::Instance()->LoadModuleByName("linkweave", 0) == nullptr) return -1;
  if (ModuleMgr::Instance()->InitAllModules() != 0) return -1;
  tolva_test::WritePeerReady("LINKWEAVEPEER_READY");
  return tolva_test::ServePeer(true);
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
