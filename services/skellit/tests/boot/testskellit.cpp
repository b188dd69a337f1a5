// A process for tests with the module "skellit": task manager 1 with four
// threads, the module loaded and initialised, the main loop until
// StopService, the process log written out at the end. Environment:
//   TOLVA_PROC_HANDLE   handle to register under (else the first free one)
//   TESTSKELLIT_READY   file written once the module is initialised: "<handle>\n"
#include <cstdio>

#include "LogProcess.h"
#include "ModuleMgr.h"
#include "TestPeerSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

extern "C" int Bootstrap(int, char**) {
  if (!tolva_test::ConnectPeer(3023, tolva_test::PeerHandle(), "testskellit: Fail to connect with MDP!")) return -1;
  if (!tolva_test::AddPeerTaskMgr(1, 4, true)) {
    ZetoAppMgr::Destroy();
    return 1;
  }
  if (!tolva_test::LoadPeerModule("testskellit", "skellit")) return -1;
  tolva_test::WritePeerReady("TESTSKELLIT_READY");
  std::fprintf(stderr, "testskellit: serving as 3023/%u\n", ZetoGetProcHandle());
  ZetoAppMgr::Instance()->Run();
  ModuleMgr::Instance()->FiniAllModules();
  tolva_test::EndPeer();
  // The launcher leaves without static destructors: write the buffered log
  // lines out now.
  LogProcess::Destroy();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
