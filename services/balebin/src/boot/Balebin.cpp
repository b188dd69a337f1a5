// The log archive process (3024): its boot entries, the module object
// "balebin" and the start-up of task manager 1 with the four timer tasks.
#include <ace/Init_ACE.h>
#include <ace/Reactor.h>
#include <ace/Timer_Queue.h>

#include <new>
#include <string>

#include "BalebinAlarm.h"
#include "BalebinGuard.h"
#include "BalebinZip.h"
#include "BootSteps.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "RestGroup.h"
#include "SysConfReader.h"
#include "TAO_POA_Initializer.h"
#include "TNCfgMgr.h"
#include "TraceClient.h"
#include "TrapServer.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoProcessLog.h"
#include "ZetoRes.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint16_t kProcNo = 3024;

// The zip task: the archive cycle and the naming rules, 600 s after start,
// then 120 s after the end of each cycle.
class CLogZipTask : public ZetoTask {
 public:
  CLogZipTask(ZetoTaskMgr* mgr, const char* name) : ZetoTask(mgr, name) {
    m_timer = SetTaskTimeInterval(600);
    TEZipFileMgr::Instance()->Init();
  }
  int ZetoTaskTimeInterval(long id) override {
    if (id == m_timer) {
      DelTaskTimeInterval(id);
      m_timer = -1;
      TEZipFileMgr::Instance()->ZipAllRules();
      NameRuleMgr::Instance()->RunRules();
      m_timer = SetTaskTimeInterval(120);
    }
    return ZetoSetTaskState(5);
  }

 private:
  long m_timer = -1;
};

void AssertLine(int line) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "ASSERT: file %s, line %d assertion failed for '%s'.\n", "main", line,
                                               "false");
}

// A start-up step that ends the process: its trace, its reason on standard
// error (as every boot leaves it), the assertion line, exit 1.
[[noreturn]] void FailExit(const char* why, int line) {
  VUDO_util::TETrace("%s", why);
  bootsteps::Tell("balebin", why);
  AssertLine(line);
  ZetoProcessLogExit(1);
}

class BalebinModule : public ModuleObject {
 public:
  BalebinModule() { ModuleMgr::Instance()->RegisterModule(this); }
  ~BalebinModule() override = default;
  std::string GetModuleName() override { return "balebin"; }
  int GetModuleID() override { return 1222; }
  int Init() override;
  int Stop() override {
    m_flag = 0;
    return 0;
  }
  int Fini() override { return 0; }

 private:
  int32_t m_flag = 0;
};

const int g_poa = TAO_POA_Initializer::init();
BalebinModule g_module;

int InitTaskMgr() {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new (std::nothrow) ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 1, 10);
  if (mgr == nullptr) {
    VUDO_util::TETrace("new ZetoGnlTaskMgr failed !\n");
    AssertLine(__LINE__);
    return -1;
  }
  mgr->InitEnv();
  app->TMInsertTaskMgr(mgr, false);
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    VUDO_util::TETrace("EmfGetServerPath failed !\n");
    AssertLine(__LINE__);
    return -1;
  }
  const std::string res =
      root + "common/balebin/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() + "/balebin.res";
  ZetoInitResMgr();
  if (ZetoAddResFileWithAbsolute(res.c_str()) != 1) {
    VUDO_util::TETrace("ZetoAddResFileWithAbsolute failed ! [%s]", "balebin.res");
    AssertLine(__LINE__);
  }
  // Each task in turn: made, inserted as its static task and started before
  // the next one is made.
  struct {
    ZetoTask* (*make)(ZetoTaskMgr*);
    uint16_t id;
  } const tasks[] = {{[](ZetoTaskMgr* m) -> ZetoTask* { return new CLogZipTask(m, "LogZipTask"); }, 2},
                     {[](ZetoTaskMgr* m) -> ZetoTask* { return new CAlarmTask(m, "AlarmTask"); }, 1},
                     {[](ZetoTaskMgr* m) -> ZetoTask* { return new CVirtualMemoryAlarmTask(m, "VirtualMemTask"); }, 4},
                     {[](ZetoTaskMgr* m) -> ZetoTask* { return new CDiskProtectTask(m, "DiskProtTask"); }, 5}};
  for (const auto& t : tasks) {
    ZetoTask* task = t.make(mgr);
    mgr->TMInsertStaticTask(task, t.id);
    task->InitTaskCmdReqProcess(nullptr);
  }
  return 0;
}

int BalebinModule::Init() {
  InitTaskMgr();
  m_flag = 1;
  return 0;
}

void CancelReactorTimers(ZetoAppMgr* app) {
  ACE_Reactor* reactor = app->GetReactor();
  if (reactor == nullptr) return;
  ACE_Timer_Queue* queue = reactor->timer_queue();
  while (queue != nullptr && !queue->is_empty()) {
    ACE_Timer_Node_T<ACE_Event_Handler*>* first = queue->get_first();
    if (first == nullptr || queue->cancel(first->get_timer_id(), nullptr, 1) == 0) break;
  }
}

[[noreturn]] void RunService() {
  VUDO_util::TETrace("Balebindm start!!!");
  // The system-wide line that the process serves, as every boot writes it.
  bootsteps::AnnounceRunning("balebin", static_cast<unsigned>(kProcNo));
  ZetoGetAppMgr()->Run();
  if (ZetoAppMgr* app = ZetoAppMgr::Instance()) {
    CancelReactorTimers(app);
    app->ExitThreads();
    ZetoWaitThreadExit();
  }
  Plinth::EndStoppedWith("balebin", [] {
    Plinth::DestroyZeto();
    ZETOcommon::TraceClient::Destroy();
  });
}

// The handle to connect with: 0 on a cloud node, where the transport assigns
// it (every node of this system is one); -1 elsewhere.
int GetProcHandle(int, char**) {
  if (!ns_mantlekit::IsCloudNode()) return -1;
  VUDO_util::TETrace("Use dynamic ProcHandle");
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Bootstrap(int argc, char** argv) {
  ACE::init();
  LogProcess::Init(argv != nullptr && argv[0] != nullptr ? argv[0] : "balebin", 0);
  const int handle = GetProcHandle(argc, argv);
  if (handle == -1) FailExit("GetProcHandle failed! [main]", __LINE__);
  ZetoAppMgr::Instance();
  ZetoAppMgr::SetRestGroupCB(&Plinth::GetRestGroupByMRBProcHandle);
  if (!InitProcessEnv(kProcNo, nullptr, true, static_cast<uint16_t>(handle), nullptr, true))
    FailExit("Fail to connect with MDP! [main]", __LINE__);
  if (InitTaskMgr() != 0) ZetoProcessLogExit(1);
  Plinth::Init();
  if (ZETOcommon::TraceClient* trace = ZETOcommon::TraceClient::Instance()) trace->initMonitor();
  if (ns_utility::TNCfgMgr* cfg = ns_utility::TNCfgMgr::Instance())
    cfg->LoadUrlJsonFile("/common/balebin/conf/url_batis.json");
  RunService();
}

extern "C" __attribute__((visibility("default"))) int StopService() {
  ZetoSetExitFlag();
  return 0;
}
