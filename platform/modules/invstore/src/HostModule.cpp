/*
 * Ties a module's life to the module manager: the object registers itself when constructed and
 * unregisters when destroyed. If the module uses tables, Init makes them before it sets the state,
 * so a failure returns -1 and leaves the state as it was. The interfaces found or listed for
 * callers stay owned here.
 */
#include "HostModule.h"

#include "HostInvStore.h"
#include "ZetoHostLog.h"

namespace ns_hostinv {

HostModuleObject::HostModuleObject(std::string name, int moduleID, bool usesTables)
    : m_strName(std::move(name)), m_iModuleID(moduleID), m_bUsesTables(usesTables) {
  ModuleMgr::Instance()->RegisterModule(this);
}

HostModuleObject::~HostModuleObject() { ModuleMgr::Instance()->UnregisterModule(this); }

int HostModuleObject::Init() {
  if (m_bUsesTables) {
    int rc = EnsureTables();
    if (rc != 0) {
      ZetoHostLog(ZETO_HLOG_ERROR, m_strName.c_str(), "the inventory tables cannot be made, ErrorCode: 0x%08X",
                  static_cast<unsigned int>(rc));
      return -1;
    }
  }
  m_iState = 1;
  ZetoHostLog(ZETO_HLOG_INFO, m_strName.c_str(), "module %s initialised", m_strName.c_str());
  return 0;
}

int HostModuleObject::Fini() {
  m_iState = 3;
  return 0;
}

ModuleInterface* HostModuleObject::QueryInterface(const std::string& name, uint64_t& version) {
  for (auto& itf : m_interfaces)
    if (itf->IsMatch(name, version)) return itf.get();
  return nullptr;
}

void HostModuleObject::GetInterfaceList(std::list<ModuleInterface*>& interfaces) {
  for (auto& itf : m_interfaces) interfaces.push_back(itf.get());
}

// Pointers handed out by QueryInterface and GetInterfaceList are borrowed, so callers must stop
// using them before this runs.
void HostModuleObject::ReleaseInterfaces() { m_interfaces.clear(); }

}  // namespace ns_hostinv
