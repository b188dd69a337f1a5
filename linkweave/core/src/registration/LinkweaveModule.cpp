#include "LinkweaveModule.h"

#include "FiberCmdTable.h"
#include "FiberDebug.h"
#include "FiberEventHandler.h"
#include "FiberInitTimerTask.h"
#include "Fiber_TypeMapping.h"
#include "ReliableEventHandler.h"
#include "ScriptFiberparaIF.h"
#include "TEFiberIF.h"
#include "VirtualFiberConf.h"
#include "VUDOScript.h"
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
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  if (scripts == nullptr) {
    FiberTrace(1, "Init SCRIPTNSNAME::ScriptManagerIF::Instance() return null");
    return -1;
  }
  if (g_pScriptFiber == nullptr) g_pScriptFiber = new ScriptFiberparaIF();
  if (scripts->Register(ScriptFiberparaIF::RegInfo(), g_pScriptFiber) != 0)
    FiberTrace(1, "[linkweave::Init] register script cfg-fiber failed");
  if (g_pScriptFiberPipe == nullptr) g_pScriptFiberPipe = new ScriptFiberPipeparaIF();
  if (scripts->Register(ScriptFiberPipeparaIF::RegInfo(), g_pScriptFiberPipe) != 0)
    FiberTrace(1, "[linkweave::Init] register script cfg-fiberpipe failed");

  // The fibre-type and virtual-fibre configuration; missing files leave the
  // defaults (logged).
  if (Fiber_TypeMapping* mapping = Fiber_TypeMapping::Instance()) {
    mapping->Init();
    VirtualFiberConf::Instance();
  }

  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (app == nullptr) return -1;
  ZetoTaskMgr* mgr = app->FindTaskMgrByID(FIBER_TASK_MGR);
  if (mgr == nullptr) {
    FiberTrace(1, "[linkweave::Init] task manager %d does not exist", FIBER_TASK_MGR);
    return -1;
  }
  if (m_pEventHandler == nullptr) m_pEventHandler = new TNFiberEventHandler();
  auto* first = new FiberInitTimerTask(mgr, "FiberInitTimerTask", false);
  if (!mgr->TMInsertStaticTask(first, FIBER_INIT_TASK_NO)) {
    FiberTrace(1, "TMInsertStaticTask FiberInitTimerTask error");
    delete first;
  } else {
    first->InitTaskCmdReqProcess(nullptr);
  }
  auto* second = new FiberInitTimerTask(mgr, "FiberInitTimerTask2", true);
  if (!mgr->TMInsertStaticTask(second, FIBER_INIT_TASK2_NO)) {
    FiberTrace(1, "TMInsertStaticTask FiberInitTimerTask2 error");
    delete second;
  } else {
    second->InitTaskCmdReqProcess(nullptr);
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
