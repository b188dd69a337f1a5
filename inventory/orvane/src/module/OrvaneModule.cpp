/*
 * Brings the module into the host process in two stages. Loading the library runs a static object
 * that registers the module, creates its lock and registers the command table. Init later
 * registers the script interface, adds the resource file and subscribes to security events, and
 * Fini takes back the script and command registrations. The accessors hand out the objects shared
 * between these stages.
 */
#include "OrvaneModule.h"

#include <ace/Init_ACE.h>
#include <ace/RW_Thread_Mutex.h>

#include <memory>

#include "MantlePaths.h"
#include "OrvaneEvents.h"
#include "OrvaneScript.h"
#include "SatchelUtil.h"
#include "StoreUtil.h"
#include "SysConfReader.h"
#include "VUDOScript.h"
#include "ZetoRes.h"
#include "ZetoTaskCreator.h"

using orvane_store::Trace;

namespace {

// The module object and the lock pointer are declared before g_load, so they are constructed
// before its constructor uses them.
orvane g_orvane;
std::unique_ptr<ACE_RW_Thread_Mutex> g_lock;
const VUDO_script::TScriptRegRecord g_scriptRecord{0x650001, 101, 3, "cfg-customer"};
VUDO_script::ScriptRegeisterIF* g_scriptIF = nullptr;

// Load: the module object, the reader/writer lock, ACE, then the command
// table.
struct Load {
  Load() {
    g_orvane.m_uiState = 0;
    ModuleMgr::Instance()->RegisterModule(&g_orvane);
    g_lock.reset(new ACE_RW_Thread_Mutex());
    ACE::init();
    ZetoTaskCreator::Instance()->RegisterCmdTable(GetOrvaneCmdTable());
  }
} g_load;

}  // namespace

orvane& GetOrvaneModule() { return g_orvane; }
ACE_RW_Thread_Mutex& OrvaneModuleLock() { return *g_lock; }
const VUDO_script::TScriptRegRecord& OrvaneScriptRecord() { return g_scriptRecord; }
VUDO_script::ScriptRegeisterIF* OrvaneScriptIF() { return g_scriptIF; }

std::string orvane::GetModuleName() { return "orvane"; }

int orvane::GetModuleID() { return ORVANE_MODULE_ID; }

int orvane::Init() {
  ns_satchel::HighLevelTimeLog timeLog("Init orvane");
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  if (scripts == nullptr) {
    Trace("[orvane::Init] SCRIPTNSNAME::ScriptManagerIF::Instance() return null");
    return -1;
  }
  // Created once and kept: Fini unregisters the interface but does not delete it, so a later Init
  // registers the same object again.
  if (g_scriptIF == nullptr) g_scriptIF = NewOrvaneScriptIF();
  scripts->Register(g_scriptRecord, g_scriptIF);

  std::string serverPath;
  // A missing server path is only traced and Init goes on without the resource file; texts then
  // come from their fallbacks.
  if (!ns_mantlekit::EmfGetServerPath(serverPath, "", "")) {
    Trace("[orvane::Init]get config file path failure.");
  } else {
    ZETOcommon::ZETOMsg* msg = ZETOcommon::ZETOMsg::instance();
    if (msg == nullptr) return -1;
    std::string res = serverPath;
    // Adds the slash only when it is missing: "/srv" and the language "en" give
    // "/srv/common/inventory/res/en/inventory_customer.res".
    if (!res.empty() && res.back() != '/') res += '/';
    res += "common/inventory/res/" + msg->getLanguage() + "/inventory_customer.res";
    ZetoInitResMgr();
    if (ZetoAddResFileWithAbsolute(res.c_str()) == 0)
      Trace("[orvane::Init]Initializing resource file inventory_customer.res fail");
  }
  SubscribeSecurityEvents();
  m_uiState = 1;
  return 0;
}

int orvane::Fini() {
  VUDO_script::ScriptManagerIF* scripts = VUDO_script::ScriptManagerIF::Instance();
  if (scripts == nullptr) return 0;
  // The same record and interface as in Init have to be passed. After an Init that ended early
  // there may be no interface, hence the test.
  if (g_scriptIF != nullptr) scripts->Unregister(g_scriptRecord, g_scriptIF);
  ZetoTaskCreator* creator = ZetoTaskCreator::Instance();
  if (creator == nullptr) return 0;
  creator->UnregisterCmdTable(GetOrvaneCmdTable());
  // State 3 is set only after both registrations are taken back; the early returns above leave the
  // state as it was.
  m_uiState = 3;
  return 3;
}

ModuleInterface* orvane::QueryInterface(const std::string&, uint64_t&) { return nullptr; }

void orvane::GetInterfaceList(std::list<ModuleInterface*>&) {}

void orvane::ReleaseInterfaces() {}
