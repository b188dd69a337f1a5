/*
 * Keeps a process-wide table of which holder has reserved which object for which operation code,
 * so that two holders cannot have the same pair at once. Lock claims a pair, Unlock gives it back
 * for that holder, and Release drops it whoever holds it. A second map counts the objects per
 * operation and changes under the same mutex as the holders, so the two agree. A refused caller
 * gets an error code at once and does not wait for the holder.
 */
#include "VUDOMutexOperMgr.h"

#include <chrono>

#include "ZetoHostLog.h"
#include "ZetoWarnLimit.h"

namespace VUDO_util {

TEMutexOperMgr* TEMutexOperMgr::Instance() {
  static TEMutexOperMgr mgr;
  return &mgr;
}

unsigned long TEMutexOperMgr::Lock(unsigned long opCode, const TEOperObject& obj, uint64_t holder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto key = std::make_pair(opCode, obj.m_ulObjID);
  auto it = m_holders.find(key);
  // A repeated Lock by the same holder succeeds without a second entry, so one Unlock frees the
  // object however often it was locked.
  if (it != m_holders.end()) return it->second == holder ? 0 : VUDO_ERR_OBJ_IN_OPERATION;
  size_t& count = m_counts[opCode];
  if (count >= kMaxHeldPerOp) {
    static ZetoWarnLimit limit(std::chrono::seconds(60));
    uint64_t held = 0;
    if (limit.Allow(held))
      ZetoHostLog(ZETO_HLOG_WARN, "operobj",
                  "operation 0x%lx holds %zu objects, the most there may be: object %llu refused (%llu more since the "
                  "last report)",
                  opCode, count, static_cast<unsigned long long>(obj.m_ulObjID), static_cast<unsigned long long>(held));
    return VUDO_ERR_OBJ_IN_OPERATION;
  }
  m_holders.emplace(key, holder);
  ++count;
  return 0;
}

unsigned long TEMutexOperMgr::Unlock(unsigned long opCode, const TEOperObject& obj, uint64_t holder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_holders.find(std::make_pair(opCode, obj.m_ulObjID));
  if (it == m_holders.end()) return 0;
  if (it->second != holder) return VUDO_ERR_OBJ_IN_OPERATION;
  m_holders.erase(it);
  auto c = m_counts.find(opCode);
  // Lock counted this entry, so the count exists and is at least 1 here.
  if (--c->second == 0) m_counts.erase(c);
  return 0;
}

unsigned long TEMutexOperMgr::Release(unsigned long opCode, const TEOperObject& obj) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_holders.find(std::make_pair(opCode, obj.m_ulObjID));
  if (it == m_holders.end()) return 0;
  m_holders.erase(it);
  auto c = m_counts.find(opCode);
  if (--c->second == 0) m_counts.erase(c);
  return 0;
}

bool TEMutexOperMgr::IsLocked(unsigned long opCode, const TEOperObject& obj) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holders.count(std::make_pair(opCode, obj.m_ulObjID)) != 0;
}

size_t TEMutexOperMgr::HeldCount(unsigned long opCode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto c = m_counts.find(opCode);
  return c == m_counts.end() ? 0 : c->second;
}

}  // namespace VUDO_util
