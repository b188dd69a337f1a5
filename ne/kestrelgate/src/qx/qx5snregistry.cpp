// Per-NE Qx5 serial numbers and their translation to inner serials.
#include "qx5snregistry.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include "ZetoStaticLockOnce.h"
#include "lyrexadapter_module.h"
#include "lyrexadapterpublic.h"
#include "lyrexadaptertrace.h"
#include "qx5message.h"

TEQx5SnRegistry* TEQx5SnRegistry::m_pInstance = nullptr;

namespace LyrexAdapter {
bool IsQx5SnMapping() { return GetQx5MsgRegMode() == 1; }
}  // namespace LyrexAdapter

TEQx5SnCounter& TEQx5SnCounter::operator=(const TEQx5SnCounter& o) {
  if (this != &o) {
    const uint16_t v = o.Current();
    ACE_Write_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
    m_usNext = v;
  }
  return *this;
}

uint16_t TEQx5SnCounter::FetchAndAdvance() {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  return m_usNext++;
}

uint16_t TEQx5SnCounter::Current() const {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  return m_usNext;
}

TEQx5SnRegistry* TEQx5SnRegistry::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new TEQx5SnRegistry(); });
}

void TEQx5SnRegistry::Destroy() {
  ACE_Recursive_Thread_Mutex* lock = ACE_Static_Object_Lock::instance();
  if (lock == nullptr) return;
  ACE_Guard<ACE_Recursive_Thread_Mutex> g(*lock);
  if (m_pInstance != nullptr) {
    {
      ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_pInstance->m_Lock);
      m_pInstance->m_Counters.clear();
    }
    delete m_pInstance;
  }
  // Instance reads the pointer before taking the lock.
  __atomic_store_n(&m_pInstance, static_cast<TEQx5SnRegistry*>(nullptr), __ATOMIC_RELEASE);
}

void TEQx5SnRegistry::RegisterNeInfo(uint32_t nePhyId) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  if (m_Counters.count(nePhyId) != 0) {
    LyrexAdapterTrace(2, "RegisterNeInfo, nePhyID 0x%x already exists", nePhyId);
    return;
  }
  m_Counters.emplace(nePhyId, TEQx5SnCounter());
}

void TEQx5SnRegistry::UnregisterNeInfo(uint32_t nePhyId) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  if (m_Counters.erase(nePhyId) == 0) LyrexAdapterTrace(2, "UnregisterNeInfo, nePhyID 0x%x not exists", nePhyId);
}

bool TEQx5SnRegistry::TryAllocSN(uint32_t nePhyId, uint16_t& serial) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  auto it = m_Counters.find(nePhyId);
  if (it == m_Counters.end()) return false;
  serial = it->second.FetchAndAdvance();
  return true;
}

bool TEQx5SnRegistry::GetCurrentSN(uint32_t nePhyId, uint16_t& serial) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  auto it = m_Counters.find(nePhyId);
  if (it == m_Counters.end()) return false;
  serial = it->second.Current();
  return true;
}

uint16_t TEQx5SnRegistry::RegNeAndAllocSN(uint32_t nePhyId) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> g(m_Lock);
  auto it = m_Counters.find(nePhyId);
  if (it != m_Counters.end()) {
    LyrexAdapterTrace(2, "RegNeAndAllocSN, nePhyID 0x%x already exists", nePhyId);
    return it->second.FetchAndAdvance();
  }
  return m_Counters.emplace(nePhyId, TEQx5SnCounter()).first->second.FetchAndAdvance();
}

uint16_t TEQx5SnRegistry::AllocSerialNo(uint32_t nePhyId) {
  uint16_t serial = 0;
  for (int i = 0; i < 3; ++i) {
    if (!TryAllocSN(nePhyId, serial)) serial = RegNeAndAllocSN(nePhyId);
    if (serial != 0) break;
    LyrexAdapterTrace(2, "AllocSerialNo, nePhyID 0x%x SerialNo = 0, retry", nePhyId);
  }
  return serial;
}

void TEQx5SnMaps::InsertInnerSN2Qx5CmdUnit(unsigned long inner, const TEQx5CmdUnit& unit) {
  m_Inner2Unit[static_cast<uint32_t>(inner)] = unit;
}

bool TEQx5SnMaps::FindQx5CmdByInnerSn(const unsigned long& inner, TEQx5CmdUnit& unit) const {
  auto it = m_Inner2Unit.find(static_cast<uint32_t>(inner));
  if (it == m_Inner2Unit.end()) return false;
  unit = it->second;
  return true;
}

void TEQx5SnMaps::InsertQx5CmdUnit2InnerSN(unsigned long inner, const TEQx5CmdUnit& unit) {
  m_Unit2Inner[unit] = static_cast<uint32_t>(inner);
}

bool TEQx5SnMaps::FindInnerSnByQx5Cmd(const TEQx5CmdUnit& unit, unsigned long& inner) const {
  auto it = m_Unit2Inner.find(unit);
  if (it == m_Unit2Inner.end()) {
    LyrexAdapterTrace(1, "FindInnerSnByQx5Cmd fail, nePhyID:%#lx, qx sn:%#lx. map size:%lu",
                      static_cast<unsigned long>(unit.m_ullNePhyId), static_cast<unsigned long>(unit.m_ullSerial),
                      static_cast<unsigned long>(m_Unit2Inner.size()));
    return false;
  }
  inner = it->second;
  return true;
}

void InnerSn2NeQxSn(uint64_t nePhyId, uint64_t inner, uint64_t& qx5Serial) {
  if (inner == 0) {
    qx5Serial = 0;
    return;
  }
  qx5Serial = TEQx5SnRegistry::Instance()->AllocSerialNo(static_cast<uint32_t>(nePhyId));
  if (LyrexGetPrintNEQxAckCfg() != 0 && LyrexGetPrintNEQxAckCfg() == nePhyId)
    LyrexAdapterTrace(2, "+++InnerSn2NeQxSn+++, innerSN(%lu), qxsn(nePhyID:0x%lx, sn:0x%lx)",
                      static_cast<unsigned long>(inner), static_cast<unsigned long>(nePhyId),
                      static_cast<unsigned long>(qx5Serial));
}

void NeQxSn2InnerSn(uint64_t nePhyId, const TEQx5Message* message, TEQx5Command* command) {
  if (message == nullptr || command == nullptr || (command->m_ullSerial & 0xFFFFFFFFull) == 0) return;
  uint64_t* serial = &command->m_ullSerial;
  const unsigned cmdKey = command->m_usCmdCode;
  TEQx5CmdUnit unit;
  unit.m_ullNePhyId = nePhyId;
  unit.m_ullSerial = *serial & 0xFFFFFFFFull;
  unsigned long inner = 0;
  if (message->FindInnerSnByQx5Cmd(unit, inner)) {
    if (LyrexGetPrintNEQxAckCfg() != 0 && LyrexGetPrintNEQxAckCfg() == nePhyId)
      LyrexAdapterTrace(2, "+++NeQxSn2InnerSn+++, qxsn(nePhyID:0x%lx, sn:0x%lx), innerSN(0x%lx)",
                        static_cast<unsigned long>(nePhyId), static_cast<unsigned long>(unit.m_ullSerial), inner);
    *serial = inner;
    return;
  }
  LyrexAdapterTrace(1, "+++NeQxSn2InnerSn+++, qxsn(nePhyID:0x%lx, sn:0x%lx), innerSN NOT found, cmdKey:0x%x",
                    static_cast<unsigned long>(nePhyId), static_cast<unsigned long>(unit.m_ullSerial), cmdKey);
}
