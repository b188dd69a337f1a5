// The single script enumeration manager of the process (the object is the
// host's, VUDOScriptEnum.h): made on first use under the process-wide static
// object lock, deleted by Destroy.

#include "LockedInstance.h"
#include "VUDOScriptEnum.h"

namespace VUDO_script {

TEScriptEnumMgr* TEScriptEnumMgr::m_pInstance = nullptr;

TEScriptEnumMgr* TEScriptEnumMgr::Instance() {
  return scrivel_detail::LockedInstance(m_pInstance, [] { return new TEScriptEnumMgr(); });
}

void TEScriptEnumMgr::Destroy() { scrivel_detail::LockedDestroy(m_pInstance); }

}  // namespace VUDO_script
