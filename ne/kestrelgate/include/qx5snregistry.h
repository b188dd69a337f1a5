#pragma once
// Per-NE Qx5 serial numbers. In registration mode 1 the serials that travel
// to an NE are 16-bit values counted per NE (1, 2, ..., 65535, 1, ...; 0 is
// skipped), not the inner 32-bit serials of the task side. The registry
// holds the counters; each Qx5 message carries the two translation maps
// (TEQx5SnMaps) between inner serials and {NE, Qx5 serial}.

#include <ace/RW_Thread_Mutex.h>

#include <cstdint>
#include <map>

namespace LyrexAdapter {
// True in registration mode 1, the only mode that maps serials.
bool IsQx5SnMapping();
}  // namespace LyrexAdapter

struct TEQx5CmdUnit {
  uint64_t m_ullNePhyId = 0;
  uint64_t m_ullSerial = 0;
  // By serial, then NE id.
  bool operator<(const TEQx5CmdUnit& o) const {
    return m_ullSerial != o.m_ullSerial ? m_ullSerial < o.m_ullSerial : m_ullNePhyId < o.m_ullNePhyId;
  }
};

class TEQx5SnCounter {
 public:
  TEQx5SnCounter() = default;
  TEQx5SnCounter(const TEQx5SnCounter& o) : m_usNext(o.Current()) {}
  TEQx5SnCounter& operator=(const TEQx5SnCounter& o);
  // The current value, then the counter advances (65535 wraps to 0).
  uint16_t FetchAndAdvance();
  uint16_t Current() const;

 private:
  mutable ACE_RW_Thread_Mutex m_Lock;
  uint16_t m_usNext = 1;
};

class TEQx5SnRegistry {
 public:
  static TEQx5SnRegistry* Instance();
  static void Destroy();

  void RegisterNeInfo(uint32_t nePhyId);
  void UnregisterNeInfo(uint32_t nePhyId);
  // False for an unregistered NE.
  bool TryAllocSN(uint32_t nePhyId, uint16_t& serial);
  bool GetCurrentSN(uint32_t nePhyId, uint16_t& serial);
  // Registers the NE when needed and hands out a serial.
  uint16_t RegNeAndAllocSN(uint32_t nePhyId);
  // A serial for the NE, never 0 unless three tries all gave 0.
  uint16_t AllocSerialNo(uint32_t nePhyId);

 private:
  TEQx5SnRegistry() = default;
  static TEQx5SnRegistry* m_pInstance;
  ACE_RW_Thread_Mutex m_Lock;
  std::map<uint32_t, TEQx5SnCounter> m_Counters;
};

// The translation maps a Qx5 message carries. No lock of their own: the
// task side and the response path use them under the framework's
// message-map lock.
class TEQx5SnMaps {
 public:
  void InsertInnerSN2Qx5CmdUnit(unsigned long inner, const TEQx5CmdUnit& unit);
  bool FindQx5CmdByInnerSn(const unsigned long& inner, TEQx5CmdUnit& unit) const;
  void InsertQx5CmdUnit2InnerSN(unsigned long inner, const TEQx5CmdUnit& unit);
  bool FindInnerSnByQx5Cmd(const TEQx5CmdUnit& unit, unsigned long& inner) const;

 private:
  std::map<uint32_t, TEQx5CmdUnit> m_Inner2Unit;
  std::map<TEQx5CmdUnit, uint32_t> m_Unit2Inner;
};

// The per-NE serial for an inner serial (inner 0 gives 0).
void InnerSn2NeQxSn(uint64_t nePhyId, uint64_t inner, uint64_t& qx5Serial);
class TEQx5Message;
class TEQx5Command;
// Replaces a received command's per-NE serial with the inner serial the
// message's map records for it; otherwise the serial stays.
void NeQxSn2InnerSn(uint64_t nePhyId, const TEQx5Message* message, TEQx5Command* command);
