// The single script enumeration manager of the process (the object is the
// host's, VUDOScriptEnum.h): made on first use under the process-wide static
// object lock, deleted by Destroy.

#include "VUDOScriptEnum.h"
#include "ZetoStaticLockOnce.h"

namespace VUDO_script {

TEScriptEnumMgr* TEScriptEnumMgr::m_pInstance = nullptr;

TEScriptEnumMgr* TEScriptEnumMgr::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new TEScriptEnumMgr(); });
}

void TEScriptEnumMgr::Destroy() { ZetoDestroyUnderStaticLock(m_pInstance); }

}  // namespace VUDO_script
