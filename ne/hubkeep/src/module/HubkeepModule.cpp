#include "HubkeepModule.h"

#include <ace/OS_NS_stdlib.h>

#include <atomic>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "HubkeepClients.h"
#include "HubkeepNemgrState.h"
#include "HubkeepOwnerCache.h"
#include "HubkeepRest.h"
#include "PlinthTrace.h"
#include "ReliableEventHandler.h"
#include "ReliableEventProxy.h"
#include "TEEventMgrEx.h"
#include "TrapServer.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskMgr.h"

namespace Hubkeep {

namespace {

constexpr unsigned long kReliableEventId = 0xB05821;

// Subscribed to the reliable event 0xB05821 for as long as it lives; the
// event brings nothing to do.
class CHubkeepEventHandle : public VUDO_util::ReliableEventHandler {
 public:
  CHubkeepEventHandle() {
    if (auto* proxy = VUDO_util::ReliableEventProxy::Instance()) proxy->subscribe(this, kReliableEventId, kCmdTaskMgr);
  }
  ~CHubkeepEventHandle() override {
    if (auto* proxy = VUDO_util::ReliableEventProxy::Instance()) proxy->unsubscribe(this, kReliableEventId);
  }
  int ProcessEvent(unsigned long, unsigned long, VUDO_util::ReliableEventParam*) override { return 0; }
};

CHubkeepEventHandle* g_reliableHandler = nullptr;

void ParserInit() { xercesc::XMLPlatformUtils::Initialize(xercesc::XMLUni::fgXercescDefaultLocale); }
std::atomic<XmlInit> g_xmlInit{&ParserInit};

// Finds the task manager or creates it with the thread count; a failing
// initialisation ends the process.
void EnsureTaskMgr(uint8_t id, int threads, const char* existsText, const char* failText) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app->FindTaskMgrByID(id) != nullptr) {
    Plinth::Trace("%s", existsText);
    return;
  }
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), id, threads);
  if (mgr->InitEnv() == 0) {
    Plinth::Trace("%s\n", failText);
    ZetoAppMgr::Destroy();
    delete mgr;
    ACE_OS::exit(1);
  }
  app->TMInsertTaskMgr(mgr, true);
}

}  // namespace

int hubkeep::Init() { return MCInit(); }

void SetXmlInit(XmlInit init) { g_xmlInit.store(init != nullptr ? init : &ParserInit); }

ModuleInterface* hubkeep::QueryInterface(const std::string&, uint64_t&) { return nullptr; }

void hubkeep::GetInterfaceList(std::list<ModuleInterface*>&) {}

void Init_TaskMgr_NemgrStateMonitor() {
  Plinth::Trace("[Init_TaskMgr_NemgrStateMonitor] start to register taskmgr 202.");
  EnsureTaskMgr(kStateTaskMgr, 5, "the task manager 202 has been Initialized!", "Initialize mc task manager 202 fail!");
  Plinth::Trace("[Init_TaskMgr_NemgrStateMonitor] end");
}

void AddDevOwnerCatcheTimerTask() {
  Plinth::Trace("[AddDevOwnerCatcheTimerTask] start");
  EnsureTaskMgr(kOwnerTaskMgr, 10, "the task manager 201 has been Initialized!",
                "Initialize mc task manager 201 fail!");
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(kOwnerTaskMgr);
  if (mgr == nullptr) {
    Plinth::Trace("[AddDevOwnerCatcheTimerTask] can not find taskmgr=%d.", kOwnerTaskMgr);
    return;
  }
  auto* task = new CDevOwnerCatcheTimerTask(mgr);
  task->SetTaskID(static_cast<uint16_t>(mgr->AllocReqID()));
  mgr->TMInitInsertTask(task);
  task->Start();
  Plinth::Trace("[AddDevOwnerCatcheTimerTask] end");
}

uint32_t InitMoniNEMgrState(uint8_t taskMgrId) {
  TEEventMgrEx* events = TEEventMgrEx::Instance();
  if (events == nullptr) return ERR_NO_EVENT_MGR;
  // A second registration under id 200 is refused and its handler deleted.
  events->RegEventHandler(new TENEMgrEventHandler());
  TNEMgrState::Instance();
  if (LoadClients() == ERR_HUBKEEP_DB) return ERR_HUBKEEP_DB;
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(taskMgrId);
  if (mgr == nullptr) return ERR_NO_TASK_MGR;
  auto* task = new MtnNEMgrStateTask(mgr);
  if (!mgr->TMInsertStaticTask(task, 2)) {
    // A second start-up finds static task 2 taken: its monitor keeps running.
    Plinth::Trace("[InitMoniNEMgrState] the state monitor task runs already");
    delete task;
    return 0;
  }
  task->Start(1);
  return 0;
}

int MCInit() {
  // The frame services: found made by the host, their REST groups reloaded
  // and the frame-up event 0x1000C raised again.
  Plinth::Init();
  Init_TaskMgr_NemgrStateMonitor();
  // The results of the steps are not looked at: start-up goes on.
  InitMoniNEMgrState(kStateTaskMgr);

  if (auto* proxy = VUDO_util::ReliableEventProxy::Instance()) {
    proxy->init("MCDB", VUDO_util::ReliableEventOption{false, true}, nullptr, kCmdTaskMgr);
    proxy->setting(300);
  }
  g_reliableHandler = new CHubkeepEventHandle();

  AddDevOwnerCatcheTimerTask();

  try {
    g_xmlInit.load()();
  } catch (const xercesc::XMLException&) {
    Plinth::Trace("[MC Init] parse xml initialize faild!");
  }
  RegInvQueryRest();
  return 0;
}

namespace {

// Registration at load.
struct ModuleRegistrar {
  hubkeep module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;

}  // namespace

}  // namespace Hubkeep

// Exported start entry; the argument is not used.
namespace Hubkeep {
__attribute__((visibility("default"))) uint32_t Init(unsigned char) { return static_cast<uint32_t>(MCInit()); }
}  // namespace Hubkeep
