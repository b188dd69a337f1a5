#include "BasicDataMgr.h"

#include <ace/Guard_T.h>

#include "DFWDefs.h"

std::atomic<BasicDataMgr*> BasicDataMgr::m_pInstance{nullptr};
ACE_RW_Thread_Mutex BasicDataMgr::m_mtxInstance;

BasicDataMgr* BasicDataMgr::getInstance() {
  if (BasicDataMgr* existing = m_pInstance.load()) return existing;
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxInstance);
  if (m_pInstance.load() == nullptr) m_pInstance.store(new BasicDataMgr());
  return m_pInstance.load();
}

// The instance is kept: another thread may be about to call it. An
// uninitialised one drops its implementation, so the next InitEnv starts as
// on a fresh instance; an initialised one (another caller's InitEnv
// succeeded meanwhile) stays as it is, since handlers are bound to it.
void BasicDataMgr::finalize() {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> guard(m_mtxInstance);
  BasicDataMgr* instance = m_pInstance.load();
  if (instance == nullptr) return;
  std::lock_guard<std::mutex> state(instance->m_mtxState);
  if (!instance->m_bInitialized) instance->m_pImpl = nullptr;
}

BasicDataMgr::~BasicDataMgr() {
  if (m_bInitialized) {
    DistributedDataMgr::finalize();
    m_pImpl = nullptr;
  }
}

uint32_t BasicDataMgr::InitEnv(uint8_t taskMgrId, int timeout) {
  if (m_bInitialized) return 0;
  IDataMgr* impl = DistributedDataMgr::getInstance();
  m_pImpl = impl;
  DFWTrace(3, "BasicDataMgr::InitEnv: init DistributedDataMgr.");
  uint32_t rc = impl->InitEnv(taskMgrId, timeout);
  if (rc == 0) {
    // A finalize that ran during the load may have dropped the pointer.
    std::lock_guard<std::mutex> state(m_mtxState);
    m_pImpl = impl;
    m_bInitialized = true;
  }
  return rc;
}

bool BasicDataMgr::isInitialized() { return m_bInitialized; }

// Before a successful InitEnv there is no implementation: the lookups fail
// with the code of an unprepared proxy instead of reaching a null pointer.
#define FORWARD(call)                           \
  IDataMgr* impl = m_pImpl;                     \
  if (impl == nullptr) return DFW_ERR_API_INIT; \
  return impl->call

uint32_t BasicDataMgr::getVestObjByDevID(VestObject& out, uint64_t devId) { FORWARD(getVestObjByDevID(out, devId)); }
uint32_t BasicDataMgr::getDevIDListbyVestObj(std::list<uint32_t>& out, const VestObject& owner) {
  FORWARD(getDevIDListbyVestObj(out, owner));
}
uint32_t BasicDataMgr::getDevID_VestObjMap(std::map<uint64_t, VestObject>& out) { FORWARD(getDevID_VestObjMap(out)); }
uint32_t BasicDataMgr::getTaskMgrIDByCmdCode(uint8_t& out, uint64_t cmdCode) {
  FORWARD(getTaskMgrIDByCmdCode(out, cmdCode));
}
uint32_t BasicDataMgr::getProcIDByCmdCode(uint16_t& out, uint64_t cmdCode) {
  FORWARD(getProcIDByCmdCode(out, cmdCode));
}
uint32_t BasicDataMgr::getTaskIDByCmdCode(uint16_t& out, uint64_t cmdCode) {
  FORWARD(getTaskIDByCmdCode(out, cmdCode));
}
uint32_t BasicDataMgr::getProcIDByDevID(uint16_t& out, uint64_t devId) { FORWARD(getProcIDByDevID(out, devId)); }
uint32_t BasicDataMgr::getProcHandlebyDyncPolicy(uint16_t& handle, uint64_t cmdCode, bool& transFlag) {
  FORWARD(getProcHandlebyDyncPolicy(handle, cmdCode, transFlag));
}
uint32_t BasicDataMgr::getTaskMgrIDByLocateName(uint8_t& out, const std::string& locateName) {
  FORWARD(getTaskMgrIDByLocateName(out, locateName));
}
uint32_t BasicDataMgr::getProcIDByLocateName(uint16_t& out, const std::string& locateName) {
  FORWARD(getProcIDByLocateName(out, locateName));
}
bool BasicDataMgr::isSuppressed(uint16_t procId) {
  IDataMgr* impl = m_pImpl;
  return impl != nullptr && impl->isSuppressed(procId);
}
uint32_t BasicDataMgr::getProcHandleListByProcID(std::list<uint16_t>& out, uint16_t procId, bool sameProcOnly) {
  FORWARD(getProcHandleListByProcID(out, procId, sameProcOnly));
}
#undef FORWARD

uint32_t BasicDataMgr::getProcHandleListByLocateName(std::list<uint16_t>& out, const std::string& locateName,
                                                     bool sameProcOnly) {
  uint16_t procId = 0;
  uint32_t rc = getProcIDByLocateName(procId, locateName);
  if (rc != 0) return rc;
  return getProcHandleListByProcID(out, procId, sameProcOnly);
}
