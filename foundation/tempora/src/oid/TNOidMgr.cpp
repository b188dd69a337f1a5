/*
 * Hands out integer ids from one counter per type, kept in a single process-wide instance. The
 * instance's mutex covers each allocation and each reset, so threads asking for the same type do
 * not get the same id from one counter value.
 */
#include "TNOidMgr.h"

#include <ace/Guard_T.h>

#include <cstdint>

#include "ZetoStaticLockOnce.h"

int TNIDManager::AllocateFreeID() {
  const int id = m_nNextFreeID;
  // Adding as unsigned avoids signed overflow: 2147483647 is followed by -2147483648.
  m_nNextFreeID = static_cast<int>(static_cast<uint32_t>(m_nNextFreeID) + 1u);
  return id;
}

void TNIDManager::AllocateFreeIDList(int count, std::vector<int>& ids) {
  ids.clear();
  if (count < 1) return;
  ids.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) ids.push_back(AllocateFreeID());
}

TNOidMgr* TNOidMgr::m_pInstance = nullptr;

TNOidMgr* TNOidMgr::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new TNOidMgr(); });
}

void TNOidMgr::Destroy() { ZetoDestroyUnderStaticLock(m_pInstance); }

// Creates the counter on first use of a type, so callers must hold m_mutex.
TNIDManager* TNOidMgr::GetImpl(unsigned int type) { return &m_mapCounters[type]; }

int TNOidMgr::AllocateID(unsigned int type) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  return GetImpl(type)->AllocateFreeID();
}

void TNOidMgr::SetFirstFreeID(unsigned int type, int id) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  GetImpl(type)->SetFirstFreeID(id);
}

int TNOidMgr::AllocateID(unsigned int type, unsigned long count, std::vector<int>& ids) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  ids.clear();
  const int n = static_cast<int>(static_cast<uint32_t>(count));
  GetImpl(type)->AllocateFreeIDList(n, ids);
  // Returns 0 unless the full count was handed out; 3000000000 turns negative as an int and yields
  // no ids.
  return static_cast<unsigned long>(ids.size()) == count ? static_cast<int>(ids.size()) : 0;
}
