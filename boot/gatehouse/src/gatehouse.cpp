// The boot library of the device-access process (3000): the process log, the
// REST exchange limits, the message transport, the modules "warden" and
// "grafter" (and the host test module "testdll" when serving another process
// number), the frame services, reliable events on "MCDB", the host file
// service and the main loop until StopService.
//
// Arguments after the library name: "--proc N" serves process number N
// instead of 3000 (a second device-access process, or a test).
//
// A failed start-up step ends the process with status 1 after its reason is
// logged, an exception thrown during start-up too (it is logged, not
// swallowed); a normal stop ends it with status 0, the modules finalised
// while the process log is still open.
#include <ace/Init_ACE.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "BootSteps.h"
#include "HFS.h"
#include "LogProcess.h"
#include "ModuleMgr.h"
#include "NEP.h"
#include "NETPHttpMsg.h"
#include "PlinthOperLog.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "ReliableEventProxy.h"
#include "RestGroup.h"
#include "TraceClient.h"
#include "TrapServer.h"
#include "ZETOHttpUtils.h"
#include "ZETOWebServer.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kOwnProcNo = 3000;
const char* const kBoot = "gatehouse";

bool Fail(const std::string& why) {
  bootsteps::Report(kBoot, why);
  return false;
}

bool Start(uint16_t procNo, char** argv) {
  Plinth::Trace("start gatehouse begin,first to init ACE");
  ACE::init();
  Plinth::Trace("Init Log Plugin");
  LogProcess::Init(argv != nullptr && argv[0] != nullptr ? argv[0] : kBoot,
                   procNo != kOwnProcNo ? procNo : 0);
  Plinth::Trace("start init ZetoAppMgr");
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) return Fail("GATEHOUSE proccess new ZetoAppMgr failed!");
  Plinth::Trace("end of ZetoAppMgr");
  const unsigned int n = Plinth::GetFrameTaskMgrMaxThreadNum(0);
  if (n > 50) {
    setTaskmgrMaxThreadNum(100);
    Plinth::Trace("set taskmgr max thread setting num to %d", 100);
  }
  Plinth::Trace("start init ProcessEnv");
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  NETP::SetHttpSendTaskParams(60, 10, static_cast<int>(n));
  if (!InitProcessEnv(procNo, nullptr, false, 0, nullptr, true)) {
    bootsteps::Report(kBoot, "GATEHOUSE proccess init failed!");
    ZetoAppMgr::Destroy();
    return false;
  }
  Plinth::Trace("end of init ProcessEnv");
  ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance();
  if (trace != nullptr && trace->initMonitor() == -1) Plinth::Trace("init Moinitor failed.");

  Plinth::Trace("start load Moudle");
  ModuleMgr* mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("GATEHOUSE proccess get module manager failed!");
    return Fail("GATEHOUSE proccess load module failed!");
  }
  std::string failed;
  if (!bootsteps::LoadModules(mgr, {"warden", "grafter"}, failed)) {
    Plinth::Trace("GATEHOUSE proccess Load Module %s failed, ems will exit!\n", failed.c_str());
    bootsteps::Tell(kBoot, "GATEHOUSE proccess Load Module " + failed + " failed, ems will exit!");
    return Fail("GATEHOUSE proccess load module failed!");
  }
  if (ZetoGetProcId() != kOwnProcNo) mgr->LoadModuleByName("testdll", 0);
  Plinth::Trace("end of load Moudle");
  Plinth::Trace("start init Moudle");
  mgr = ModuleMgr::Instance();
  if (mgr == nullptr) {
    Plinth::Trace("GATEHOUSE proccess get module manager failed!");
    return Fail("GATEHOUSE proccess init module failed!");
  }
  if (mgr->InitAllModules() != 0) {
    Plinth::Trace("GATEHOUSE proccess Modules Init failed, ems will exit! \n");
    mgr->FiniAllModules();
    return Fail("GATEHOUSE proccess init module failed!");
  }
  Plinth::Trace("end of init Moudle");
  Plinth::Init();
  Plinth::SetFlag(1);
  if (VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance()) {
    VUDO_util::ReliableEventOption option{false, true};
    proxy->init("MCDB", option, nullptr, 1);
  }
  NEP::Init(1, 1);
  Plinth::Trace("start init HFS");
  HFS::init(nullptr);
  Plinth::Trace("end of init HFS");
  Plinth::Trace("===== gatehouse start !!! =====");
  bootsteps::AnnounceRunning(kBoot, ZetoGetProcId(), mgr);

  app->Run();
  Plinth::Trace("===== gatehouse exit !!! =====");
  if (VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance()) proxy->stop();
  app->ExitThreads();
  HFS::finish();
  ZETOWebServer::Destroy();
  ZETOHttpUtils::GlobalWebServiceFini();
  ZetoWaitThreadExit();
  if (ModuleMgr* m = ModuleMgr::Instance()) m->FiniAllModules();
  Plinth::EndStopped(kBoot);
}

// The process number of "--proc N" among the arguments, else 3000.
uint16_t ProcNo(int argc, char** argv) {
  for (int i = 1; argv != nullptr && i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--proc") != 0) continue;
    char* end = nullptr;
    const long v = std::strtol(argv[i + 1], &end, 10);
    if (end != argv[i + 1] && *end == '\0' && v > 0 && v < 65536) return static_cast<uint16_t>(v);
  }
  return kOwnProcNo;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int argc, char** argv) {
  ZetoProcessLogExit(bootsteps::RunGuarded(kBoot, [&] { return Start(ProcNo(argc, argv), argv); }) ? 0 : 1);
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
