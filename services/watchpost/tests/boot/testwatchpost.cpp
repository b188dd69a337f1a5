// The service-monitor process (3006) for tests: task manager 1 as the frame
// task manager, the module "watchpost" loaded and initialised, the main loop
// until StopService. Environment:
//   TOLVA_PROC_HANDLE     handle to register under (else the first free one)
//   TESTWATCHPOST_CA      CA file the IR service's certificate is checked with
//   TESTWATCHPOST_READY   file written once the module is initialised:
//                         "<handle> <web port>\n"
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CHttpClient.h"
#include "ModuleMgr.h"
#include "RestGroup.h"
#include "TestPeerSupport.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"

extern "C" int Bootstrap(int, char**) {
  if (const char* ca = std::getenv("TESTWATCHPOST_CA")) CHttpClient::setTrustedCAFile(ca);
  if (!tolva_test::ConnectPeer(3006, tolva_test::PeerHandle(), "testwatchpost: Fail to connect with MDP!")) return -1;
  if (!tolva_test::AddPeerTaskMgr(1, 4, true)) {
    ZetoAppMgr::Destroy();
    return 1;
  }
  Plinth::LoadMRBRestGroup();
  if (!tolva_test::LoadPeerModule("testwatchpost", "watchpost")) return -1;
  ZETOWebServer* web = ZETOWebServer::Instance();
  tolva_test::WritePeerFile("TESTWATCHPOST_READY", std::to_string(ZetoGetProcHandle()) + " " +
                                                       std::to_string(web != nullptr ? web->GetPort() : 0) + "\n");
  std::fprintf(stderr, "testwatchpost: serving as 3006/%u\n", ZetoGetProcHandle());
  ZetoAppMgr::Instance()->Run();
  ModuleMgr::Instance()->FiniAllModules();
  ZETOWebServer::Destroy();
  tolva_test::EndPeer();
  return 0;
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
