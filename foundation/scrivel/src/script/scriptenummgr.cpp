// The single script enumeration manager of the process (the object is the
// host's, VUDOScriptEnum.h): made on first use under the process-wide static
// object lock, deleted by Destroy.
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include "VUDOScriptEnum.h"

namespace VUDO_script {

TEScriptEnumMgr* TEScriptEnumMgr::m_pInstance = nullptr;

TEScriptEnumMgr* TEScriptEnumMgr::Instance() {
  if (m_pInstance != nullptr) return m_pInstance;
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr || lock->acquire() != 0) return nullptr;
  if (m_pInstance == nullptr) m_pInstance = new TEScriptEnumMgr();
  lock->release();
  return m_pInstance;
}

void TEScriptEnumMgr::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr || lock->acquire() != 0) return;
  delete m_pInstance;
  m_pInstance = nullptr;
  lock->release();
}

}  // namespace VUDO_script
