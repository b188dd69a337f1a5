#include "CSyncrollImpl.h"
#include "NESyncroll.h"
#include "ZetoStaticLockOnce.h"

namespace NESYNCSTATE {

CSyncroll* CSyncroll::m_pInstance = nullptr;
CSyncrollImpl* CSyncroll::m_impl = nullptr;

// The facade and its manager (which loads the table) are made under ACE's
// static-object lock; null when that lock cannot be taken.
CSyncroll* CSyncroll::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new CSyncroll(); });
}

void CSyncroll::Destroy() {
  if (__atomic_load_n(&m_pInstance, __ATOMIC_ACQUIRE) == nullptr) return;
  ZetoDestroyUnderStaticLock(m_pInstance);
}

CSyncroll::CSyncroll() { m_impl = new CSyncrollImpl(); }

CSyncroll::~CSyncroll() {
  delete m_impl;
  m_impl = nullptr;
}

void CSyncroll::GetUnSyncNEs(std::set<CUnSyncNE>& unSyncNEs) { m_impl->GetUnSyncNEs(unSyncNEs); }
void CSyncroll::GetUnSyncNeByNeId(uint32_t neID, CUnSyncNE& unSyncNE) { m_impl->GetUnSyncNeByNeId(neID, unSyncNE); }
void CSyncroll::GetUnSyncNeByNeId(const std::vector<uint32_t>& neIDs, std::vector<CUnSyncNE>& unSyncNEs) {
  m_impl->GetUnSyncNeByNeId(neIDs, unSyncNEs);
}
bool CSyncroll::IsNEUnSync(uint32_t neID) { return m_impl->IsNEUnSync(neID); }
bool CSyncroll::HasAnyNEUnSync(const std::vector<uint32_t>& neIDs) { return m_impl->HasAnyNEUnSync(neIDs); }

int CSyncroll::AddUnSyncItem(uint32_t neID, int32_t itemCode, int32_t reasonCode) {
  CUnSyncNE ne;
  ne.m_neID = neID;
  ne.m_vecUnSyncItem.emplace_back(itemCode, reasonCode);
  return m_impl->AddUnSyncNE({ne});
}
int CSyncroll::AddUnSyncNE(const CUnSyncNE& unSyncNE) { return m_impl->AddUnSyncNE({unSyncNE}); }
int CSyncroll::AddUnSyncNE(const std::vector<CUnSyncNE>& unSyncNEs) { return m_impl->AddUnSyncNE(unSyncNEs); }

void CSyncroll::AquireMarkSerial(int32_t& markSerial, uint32_t neID) { m_impl->AquireMarkSerial(markSerial, neID); }
void CSyncroll::AquireMarkSerial(std::map<uint32_t, int32_t>& markSerials) { m_impl->AquireMarkSerial(markSerials); }
int CSyncroll::RemoveUnSyncNE(uint32_t neID, int32_t markSerial) {
  return m_impl->RemoveUnSyncNE({{neID, markSerial}});
}
int CSyncroll::RemoveUnSyncNE(const std::map<uint32_t, int32_t>& markSerials) {
  return m_impl->RemoveUnSyncNE(markSerials);
}

int CSyncroll::RemoveUnSyncItem(uint32_t neID, int32_t itemCode) {
  CUnSyncNE ne;
  ne.m_neID = neID;
  ne.m_vecUnSyncItem.emplace_back(itemCode, 0);
  return m_impl->RemoveUnSyncItem(ne);
}
int CSyncroll::RemoveUnSyncItem(const CUnSyncNE& unSyncNE) { return m_impl->RemoveUnSyncItem(unSyncNE); }
int CSyncroll::RemoveItemFromNEs(const std::vector<uint32_t>& neIDs, int32_t itemCode) {
  int first = 0;
  for (uint32_t id : neIDs) {
    int rc = RemoveUnSyncItem(id, itemCode);
    if (rc != 0 && first == 0) first = rc;
  }
  return first;
}

int CSyncroll::SetUnSyncItem(const CUnSyncNE& unSyncNE) { return m_impl->SetUnSyncItem({unSyncNE}); }
int CSyncroll::SetUnSyncItem(const std::vector<CUnSyncNE>& unSyncNEs) { return m_impl->SetUnSyncItem(unSyncNEs); }

}  // namespace NESYNCSTATE
