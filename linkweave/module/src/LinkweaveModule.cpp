#include "FiberPortIPRest.h"
#include "LinkweaveModule.h"

#include <string>

#include "FiberCmdTable.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberEventHandler.h"
#include "FiberInitTimerTask.h"
#include "FiberOneInfo.h"
#include "Fiber_TypeMapping.h"
#include "MantlePaths.h"
#include "ReliableEventHandler.h"
#include "SDHDataManager.h"
#include "SatchelUtil.h"
#include "SysConfReader.h"
#include "ScriptFiberparaIF.h"
#include "TEFiberIF.h"
#include "TNFiberAdapter.h"
#include "VirtualFiberConf.h"
#include "VUDODebugSwitch.h"
#include "VUDOScript.h"
#include "ZetoRes.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace {

linkweave g_linkweave;
// Entry 0 is the TEFiberIFImpl made at load; entry 1 ends the list.
ModuleInterface* g_interfaceList[2] = {nullptr, nullptr};
ScriptFiberparaIF* g_pScriptFiber = nullptr;
ScriptFiberPipeparaIF* g_pScriptFiberPipe = nullptr;

}  // namespace

linkweave& GetLinkweaveModule() { return g_linkweave; }

void RegisterLinkweaveModule() {
  g_linkweave.m_iState = 0;
  ModuleMgr::Instance()->RegisterModule(&g_linkweave);
  g_interfaceList[0] = new TEFiberIFImpl();
}

std::string linkweave::GetModuleName() { return "linkweave"; }

int linkweave::GetModuleID() { return LINKWEAVE_MODULE_ID; }

int linkweave::Init() {
  ns_satchel::HighLevelTimeLog timeLog("Init linkweave");
  VUDO_util::g_bEnableInt3 = false;

  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  if (scripts == nullptr) {
    FiberTrace(1, "Init SCRIPTNSNAME::ScriptManagerIF::Instance() return null");
    return -1;
  }
  if (g_pScriptFiber == nullptr) g_pScriptFiber = new ScriptFiberparaIF();
  scripts->Register(ScriptFiberparaIF::RegInfo(), g_pScriptFiber);
  if (g_pScriptFiberPipe == nullptr) g_pScriptFiberPipe = new ScriptFiberPipeparaIF();
  scripts->Register(ScriptFiberPipeparaIF::RegInfo(), g_pScriptFiberPipe);

  // The port-IP resources; a server that does not start is logged only.
  QueryPortInfoRestHandler();

  // Placeholder ONE ids of stored fibre ends, with the idle ONE's boards
  // from the inventory service; a failure does not stop the start.
  NeDBaccess::SetOneBoardSource(&GetTNCPIndexLst);
  if (SyncIdleOne() != 0) FiberTrace(1, "NeDBaccess::SyncIdleOne() failed!");

  // The fibre-type configuration (file and database part) and the
  // virtual-fibre port configuration; missing files leave the defaults.
  Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance();
  if (mapping == nullptr) return -1;
  mapping->Init();
  // The default link styles are loaded: fibres created from now on go to
  // the topology at once; those created before (the process serves commands
  // while its modules start) wait for the start-up synchronisation below.
  TNFiberAdapter::SetTopoStarted(true);
  VirtualFiberConf::Instance();

  // The fibre cache. A failed load is traced; the periodic cache check finds
  // the difference later and reloads.
  SDHDataManager* cache = SDHDataManager::Instance();
  if (cache == nullptr) return -1;
  if (cache->Init() != 0)
    FiberTrace(1, "in linkweave::Init() call SDHDataManager::Instance()->Init() Load data failed!");

  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) return -1;
  ZetoTaskMgr* mgr = app->FindTaskMgrByID(FIBER_TASK_MGR);
  if (mgr == nullptr) {
    FiberTrace(1, "[linkweave::Init] task manager %d does not exist", FIBER_TASK_MGR);
    return -1;
  }
  // Both tasks start whatever their insertion gave: a task that the manager
  // did not take still arms its timers on the manager's clock.
  auto* first = new FiberInitTimerTask(mgr, "FiberInitTimerTask", false);
  mgr->TMInsertStaticTask(first, FIBER_INIT_TASK_NO);
  first->InitTaskCmdReqProcess(nullptr);
  auto* second = new FiberInitTimerTask(mgr, "FiberInitTimerTask2", true);
  if (!mgr->TMInsertStaticTask(second, FIBER_INIT_TASK2_NO)) FiberTrace(1, "TMInsertStaticTask FiberInitTimerTask2 error");
  second->InitTaskCmdReqProcess(nullptr);

  if (m_pEventHandler == nullptr) m_pEventHandler = new TNFiberEventHandler();

  // The language texts of the module's restconf answers.
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    FiberTrace(1, "EmfGetServerPath failed");
  } else {
    ZETOcommon::ZETOMsg* msg = ZETOcommon::ZETOMsg::instance();
    if (msg == nullptr) return -1;
    const std::string resFile = root + "common/inventory/res/" + msg->getLanguage() + "/inventory_fiber.res";
    ZetoInitResMgr();
    if (ZetoAddResFileWithAbsolute(resFile.c_str()) != 1)
      FiberTrace(1, "Initializing resource file inventory_fiber.res failed");
  }
  m_iState = 1;
  return 0;
}

int linkweave::Fini() {
  ZetoTaskCreator* creator = ZetoTaskCreator::Instance();
  if (creator == nullptr) return 0;
  creator->UnregisterCmdTable(FiberCmdTable);
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  if (scripts == nullptr) return 0;
  if (g_pScriptFiber != nullptr) scripts->Unregister(ScriptFiberparaIF::RegInfo(), g_pScriptFiber);
  if (g_pScriptFiberPipe != nullptr) scripts->Unregister(ScriptFiberPipeparaIF::RegInfo(), g_pScriptFiberPipe);
  m_iState = 3;
  if (m_pEventHandler != nullptr) {
    delete m_pEventHandler;
    m_pEventHandler = nullptr;
  }
  return 0;
}

ModuleInterface* linkweave::QueryInterface(const std::string& name, uint64_t& version) {
  for (ModuleInterface** p = g_interfaceList; *p != nullptr; ++p)
    if ((*p)->IsMatch(name, version)) return *p;
  return nullptr;
}

void linkweave::GetInterfaceList(std::list<ModuleInterface*>& interfaces) {
  for (ModuleInterface** p = g_interfaceList; *p != nullptr; ++p) interfaces.push_back(*p);
}

void linkweave::ReleaseInterfaces() {
  for (ModuleInterface*& p : g_interfaceList) {
    delete p;
    p = nullptr;
  }
}
