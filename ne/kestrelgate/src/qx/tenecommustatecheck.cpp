// The per-NE table of communication failure reasons.
#include "tenecommustatecheck.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include "lyrexadapter_module.h"

JudgeIfOpenOptimization* JudgeIfOpenOptimization::m_pInstance = nullptr;
TENECommuStateCheck* TENECommuStateCheck::m_pInstance = nullptr;

namespace {

ACE_Recursive_Thread_Mutex* StaticLock() { return ACE_Static_Object_Lock::instance(); }

uint8_t Low8(uint32_t reason) { return static_cast<uint8_t>(reason & 0xFF); }

}  // namespace

JudgeIfOpenOptimization* JudgeIfOpenOptimization::Instance() {
  if (m_pInstance == nullptr) {
    ACE_Recursive_Thread_Mutex* lock = StaticLock();
    if (lock == nullptr) return nullptr;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    if (m_pInstance == nullptr) m_pInstance = new JudgeIfOpenOptimization();
  }
  return m_pInstance;
}

void JudgeIfOpenOptimization::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = StaticLock();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  delete m_pInstance;
  m_pInstance = nullptr;
}

bool JudgeIfOpenOptimization::JudgeOpenAlarmCheck() const { return LyrexAdapter::g_nOnSocketDelayFlagWithReason == 1; }

TENECommuStateCheck::TENECommuStateCheck() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  m_Reasons.clear();
}

TENECommuStateCheck::~TENECommuStateCheck() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  m_Reasons.clear();
}

TENECommuStateCheck* TENECommuStateCheck::Instance() {
  if (m_pInstance == nullptr) {
    ACE_Recursive_Thread_Mutex* lock = StaticLock();
    if (lock == nullptr) return nullptr;
    ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
    if (m_pInstance == nullptr) m_pInstance = new TENECommuStateCheck();
  }
  return m_pInstance;
}

void TENECommuStateCheck::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = StaticLock();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  delete m_pInstance;
  m_pInstance = nullptr;
}

uint64_t TENECommuStateCheck::GetNotLoginReason(uint64_t neId) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  if (it == m_Reasons.end()) return 0;
  const TECommuStateCheckReason& r = it->second;
  if (r.m_byApplyNmidResult != 0) return r.m_byApplyNmidResult;
  if (r.m_byCommuBreakReason != 0) return r.m_byCommuBreakReason;
  return r.m_byNotLoginReason;
}

uint64_t TENECommuStateCheck::GetCommuBreakReason(uint64_t neId) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  if (it == m_Reasons.end()) return 0;
  const TECommuStateCheckReason& r = it->second;
  return r.m_byApplyNmidResult != 0 ? r.m_byApplyNmidResult : r.m_byCommuBreakReason;
}

uint64_t TENECommuStateCheck::GetGneConnectFailReason(uint64_t neId) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  return it == m_Reasons.end() ? 0 : it->second.m_byGneConnectFailReason;
}

void TENECommuStateCheck::ClearIfIdle(std::map<uint64_t, TECommuStateCheckReason>::iterator it) {
  const TECommuStateCheckReason& r = it->second;
  if (r.m_byCommuBreakReason == 0 && r.m_byGneConnectFailReason == 0 && r.m_byNotLoginReason == 0) m_Reasons.erase(it);
}

void TENECommuStateCheck::ClearGneConnctFailReason(uint64_t neId) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  if (it == m_Reasons.end()) return;
  it->second.m_byGneConnectFailReason = 0;
  ClearIfIdle(it);
}

void TENECommuStateCheck::ClearCommuBreakReason(uint64_t neId) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  if (it == m_Reasons.end()) return;
  it->second.m_byCommuBreakReason = 0;
  ClearIfIdle(it);
}

void TENECommuStateCheck::ClearNeNotLoginReason(uint64_t neId) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  if (it == m_Reasons.end()) return;
  it->second.m_byNotLoginReason = 0;
  ClearIfIdle(it);
}

void TENECommuStateCheck::AddNotLoginReason(uint64_t neId, uint32_t reason) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  m_Reasons[neId].m_byNotLoginReason = Low8(reason);
}

void TENECommuStateCheck::AddNotLoginReason(const std::set<uint64_t>& neIds, uint32_t reason) {
  if (neIds.empty()) return;
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  for (uint64_t ne : neIds) m_Reasons[ne].m_byNotLoginReason = Low8(reason);
}

void TENECommuStateCheck::AddApplyNMIDResult(uint64_t neId, uint32_t reason) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  m_Reasons[neId].m_byApplyNmidResult = Low8(reason);
}

void TENECommuStateCheck::AddApplyNMIDResult(const std::set<uint64_t>& neIds, uint32_t reason) {
  if (neIds.empty()) return;
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  for (uint64_t ne : neIds) m_Reasons[ne].m_byApplyNmidResult = Low8(reason);
}

void TENECommuStateCheck::AddGneConnectFailReason(const std::set<uint64_t>& neIds, uint32_t reason) {
  if (neIds.empty()) return;
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  for (uint64_t ne : neIds) m_Reasons[ne].m_byGneConnectFailReason = Low8(reason);
}

void TENECommuStateCheck::AddGneConnectFailReason(uint64_t neId, uint32_t reason) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  auto it = m_Reasons.find(neId);
  if (it == m_Reasons.end()) {
    m_Reasons[neId].m_byGneConnectFailReason = Low8(reason);
    return;
  }
  it->second.m_byGneConnectFailReason = Low8(reason);
  it->second.m_byCommuBreakReason = Low8(reason);
  it->second.m_byNotLoginReason = Low8(reason);
}

void TENECommuStateCheck::AddCommuBreakReason(const std::set<uint64_t>& neIds, uint32_t reason) {
  if (neIds.empty()) return;
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  for (uint64_t ne : neIds) {
    auto it = m_Reasons.find(ne);
    if (it == m_Reasons.end()) {
      m_Reasons[ne].m_byCommuBreakReason = Low8(reason);
    } else {
      it->second.m_byCommuBreakReason = Low8(reason);
      it->second.m_byNotLoginReason = Low8(reason);
    }
  }
}

void TENECommuStateCheck::AddCommuBreakReason(uint64_t neId, uint32_t reason) {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  m_Reasons[neId].m_byCommuBreakReason = Low8(reason);
}

size_t TENECommuStateCheck::Size() {
  ACE_Guard<ACE_Thread_Mutex> g(m_Lock);
  return m_Reasons.size();
}
