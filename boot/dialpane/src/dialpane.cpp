// The boot library of the clock-view process (3088): the host debug log, the
// language texts of the clock view, the message transport, five task
// managers, the modules "tn_commondb", "tn_clock", "te_nmscript" and
// "tessic", the progress and debug tasks, reliable events on "DIALPANEDB",
// the host utilities and the main loop until StopService.
//
// A failed start-up step returns -1 to the launcher (a non-zero exit) after
// its reason is logged; a module that fails its initialisation is reported
// and the process runs on; a normal stop ends with status 0.
#include <ace/Init_ACE.h>
#include <ace/OS_NS_stdio.h>
#include <ace/OS_NS_stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "BootSteps.h"
#include "ModuleMgr.h"
#include "MurloProxy4Zeto.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "ReliableEventProxy.h"
#include "RestGroup.h"
#include "SysConfReader.h"
#include "TELangResMgr.h"
#include "TraceClient.h"
#include "TrapServer.h"
#include "VUDODebugLog.h"
#include "VUDODebugSwitch.h"
#include "VUDODebugTask.h"
#include "VUDOPath.h"
#include "VUDOProgress.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoOutputString.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoTaskMgr.h"

namespace {

// One constant feeds both InitProcessEnv and AnnounceRunning, so the process announces the number
// it registered with.
constexpr uint16_t kProcNo = 3088;
const char* const kBoot = "dialpane";
const bootsteps::TaskMgrSpec kTaskMgrs[] = {{1, 10}, {2, 10}, {14, 4}, {32, 4}, {250, 2}};
// Loaded in this order. The loop and the logged count (4 here) both follow from the array, so a
// new name needs no other change in this file.
const char* const kModules[] = {"tn_commondb", "tn_clock", "te_nmscript", "tessic"};

// Bootstrap never hands this object over: its construction at library load is enough for
// AppProxy4Zeto::Instance() to return it.
MurloProxy4Zeto g_proxy;

// `fmt` may hold at most one conversion, a %s, because the single further argument is a C string.
// A number needs a direct Trace call, as the module count in Bootstrap has.
void Debug(const char* fmt, const std::string& arg = std::string()) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, fmt, arg.c_str());
}

// Closes the debug log, so a caller writes its own Debug line first. The -1 is there to be
// returned straight from Bootstrap; modules already loaded are not finalised on this path.
int GiveUp(const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", kBoot, why.c_str());
  std::fflush(stderr);
  VUDO_util::FiniDebugLog();
  ZETOcommon::TraceClient::Destroy();
  return -1;
}

// `root` must end with a slash, as none is added: "/srv/" with no language set gives
// "/srv/common/dialpane/res/en_US/". The file list ends with a null pointer.
void LoadLanguage(const std::string& root) {
  std::string language = ZETOcommon::ZETOMsg::instance()->getLanguage();
  if (language.empty()) language = "en_US";
  const char* const files[] = {"clock.txt", nullptr};
  VUDO_util::TELangResMgr::LoadLangFile(root + "common/dialpane/res/" + language + "/", files);
}

}  // namespace

// A null text becomes an empty line.
void MurloProxy4Zeto::WriteLog(const char* text) {
  DialpaneZetoChannel()->TraceText(ZETO_PLOG_DEBUG, text != nullptr ? text : "");
}
// The channel's write without a level of its own: an info line.
void MurloProxy4Zeto::WriteText(const char* text) {
  DialpaneZetoChannel()->TraceText(ZETO_PLOG_INFO, text != nullptr ? text : "");
}
void MurloProxy4Zeto::WriteDebug(const char* text) { WriteLog(text); }
void MurloProxy4Zeto::WriteException(const char* text) { VUDO_util::WriteException(text != nullptr ? text : ""); }

MurloProxy4Zeto& DialpaneAppProxy() { return g_proxy; }

// Takes no lock: threads that arrive before the first store may each look the channel up and store
// what they got, which is the same channel.
VUDO_util::TEDebugInterface* DialpaneZetoChannel() {
  static std::atomic<VUDO_util::TEDebugInterface*> s_pDbgLog{nullptr};
  VUDO_util::TEDebugInterface* channel = s_pDbgLog.load();
  if (channel != nullptr) return channel;
  channel = VUDO_util::GetDebugInterface("zeto");
  if (channel == nullptr) {
    // The reason goes to the default channel, since "zeto" is the one that is absent.
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", "zeto", 91,
                                                 "s_pDbgLog != NULL");
    ACE_OS::printf("s_pDbgLog failure !\n");
    std::fflush(stdout);
    // Exiting here lets callers use the result without a null check.
    ACE_OS::exit(1);
  }
  s_pDbgLog.store(channel);
  return channel;
}

// Returns only when a start-up step fails. The normal path has no return statement, so it relies
// on EndStoppedWith to end the process.
extern "C" __attribute__((visibility("default"))) int Bootstrap(int, char**) {
  ACE::init();
  // Comes before the steps that report through Debug. If it fails there is no log to write to or
  // close, hence the plain printf and no GiveUp.
  if (VUDO_util::InitDebugLog("dialpane", 0) != 0) {
    ACE_OS::printf("Can not init debug log. [VUDO_util::InitDebugLog]\n");
    ZETOcommon::TraceClient::Destroy();
    return -1;
  }
  if (Plinth::SetPreWorkForMessage() != 0) Debug("Error: SetPreWorkForMessage!\n");
  const std::string root = VUDO_util::GetZETORootPath();
  if (root.empty()) {
    Debug("Can not find the Environment variable.\n");
    return GiveUp("Can not find the Environment variable.");
  }
  LoadLanguage(root);

  ZetoAppMgr* app = ZetoAppMgr::Instance();
  // Set before InitProcessEnv, so the callback is in place when the transport comes up.
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, false, 0, nullptr, true)) {
    ZetoAppMgr::Destroy();
    ZetoOutputString("Init AppManager failed!\n", 1, 1);
    return GiveUp("Init AppManager failed!");
  }
  ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance();
  if (trace != nullptr && trace->initMonitor() == -1) Debug("init Moinitor failed.");
  Plinth::Init();
  // The task managers are inserted before any module is loaded.
  bootsteps::InsertTaskMgrs(app, kTaskMgrs);

  VUDO_util::GetDefaultDebugInterface()->Trace(1, "Load... %d\n", static_cast<int>(sizeof kModules / sizeof *kModules));
  ModuleMgr* mgr = ModuleMgr::Instance();
  for (const char* name : kModules) {
    ACE_OS::printf("Load... %s\n", name);
    Debug("Load... %s\n", name);
    // The first null ends start-up. With "tessic" absent, the three modules before it are already
    // loaded when -1 is returned.
    if (mgr->LoadModuleByName(name, 1) == nullptr) {
      ACE_OS::printf("Error: Load Module %s failed, ems will exit!\n", name);
      Debug("Error: Load Module %s failed, ems will exit!\n", name);
      VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                                   "starter", 133, "false");
      return GiveUp(std::string("Error: Load Module ") + name + " failed, ems will exit!");
    }
  }
  if (VUDO_util::InitProgressTask(250) != 0) {
    Debug("ERROR: VUDO_util::InitProgressTask fails\n");
    return GiveUp("ERROR: VUDO_util::InitProgressTask fails");
  }
  if (VUDO_util::InitDebugTask(1) != 0) {
    Debug("ERROR: VUDO_util::InitDebugTask fails\n");
    return GiveUp("ERROR: VUDO_util::InitDebugTask fails");
  }
  // Without a proxy instance this step is skipped and start-up goes on.
  if (VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance()) {
    VUDO_util::ReliableEventOption option{false, true};
    proxy->init("DIALPANEDB", option, nullptr, 1);
  }
  // From here on the host's lines arrive through g_proxy.
  if (!ZETOUtilInit(VUDO_util::g_bEnableInt3.load())) {
    ACE_OS::printf(" ZETO: Init ZetoUtil failed!\n");
    Debug("Error: ZETOInit for Murlo failed, ems will exit! \n");
    return GiveUp("Error: ZETOInit for Murlo failed, ems will exit!");
  }
  // Called for its check alone: a host without the channel ends the process here at the latest,
  // before any module is initialised.
  DialpaneZetoChannel();
  if (mgr->InitAllModules() != 0) {
    Debug("Error: init module failed! \n");
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n",
                                                 "starter", 176, "0 == ret");
  }
  VUDO_util::SwapSDMgrInst();
  ACE_OS::printf("\n===================================");
  ACE_OS::printf("\n======== dialpane start !!! =========");
  ACE_OS::printf("\n===================================\n");
  // Pushes the banner out now, as Run may hold this thread for the rest of the process's life.
  std::fflush(stdout);
  bootsteps::AnnounceRunning(kBoot, kProcNo, mgr);

  // Blocks until StopService sets the exit flag.
  ZetoGetAppMgr()->Run();
  Debug("\n==========dialpane exit now !===========\n");
  // Workers are told to end and waited for before FiniAllModules, so none is still running a
  // module's code while it is finalised.
  app->ExitThreads();
  ZetoWaitThreadExit();
  Debug("\n==========Fini All Module !===========\n");
  mgr->FiniAllModules();
  VUDO_util::GetDefaultDebugInterface()->Trace(0, "dialpane exit !\n");
  // Follows the last Trace call; nothing may be logged through the debug interface afterwards.
  VUDO_util::FiniDebugLog();
  // The trace client is the last host piece this process releases.
  Plinth::EndStoppedWith(kBoot, &ZETOcommon::TraceClient::Destroy);
}

// Only raises the flag and returns at once. The shutdown itself runs in Bootstrap, after Run comes
// back.
extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
