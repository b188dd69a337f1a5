#include "VUDOMutexOperMgr.h"

namespace VUDO_util {

TEMutexOperMgr* TEMutexOperMgr::Instance() {
  static TEMutexOperMgr mgr;
  return &mgr;
}

unsigned long TEMutexOperMgr::Lock(unsigned long opCode, const TEOperObject& obj, uint64_t holder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_holders.emplace(std::make_pair(opCode, obj.m_ulObjID), holder).first;
  return it->second == holder ? 0 : VUDO_ERR_OBJ_IN_OPERATION;
}

unsigned long TEMutexOperMgr::Unlock(unsigned long opCode, const TEOperObject& obj, uint64_t holder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_holders.find(std::make_pair(opCode, obj.m_ulObjID));
  if (it == m_holders.end()) return 0;
  if (it->second != holder) return VUDO_ERR_OBJ_IN_OPERATION;
  m_holders.erase(it);
  return 0;
}

bool TEMutexOperMgr::IsLocked(unsigned long opCode, const TEOperObject& obj) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holders.count(std::make_pair(opCode, obj.m_ulObjID)) != 0;
}

}  // namespace VUDO_util
