#pragma once
// The address of a process on the message transport: its process number
// (the kind of process) and its handle (the instance, 1..10000). A handle of
// 0 or above 10000 stands for any instance: it equals every handle, and
// ordering then goes by process number alone.

#include <cstdint>

class CProcID {
 public:
  CProcID() = default;
  CProcID(uint16_t procType, uint16_t handle) : m_usProcType(procType), m_usHandle(handle) {}

  uint16_t GetProcType() const { return m_usProcType; }
  uint16_t GetHandle() const { return m_usHandle; }
  void SetProcType(uint16_t v) { m_usProcType = v; }
  void SetHandle(uint16_t v) { m_usHandle = v; }
  // True for a handle that names one instance (1..10000).
  static bool IsInstance(uint16_t handle) { return handle >= 1 && handle <= 10000; }
  // Handles of client tools (tolva-call): they receive on their own subjects
  // (tolva.u.<number>.<handle>) and serve nothing.
  static constexpr uint16_t kFirstClientHandle = 50001;
  static constexpr uint16_t kLastClientHandle = 60000;
  static bool IsClientHandle(uint16_t handle) { return handle >= kFirstClientHandle && handle <= kLastClientHandle; }
  bool HasInstance() const { return IsInstance(m_usHandle); }

  bool operator==(const CProcID& o) const {
    return m_usProcType == o.m_usProcType &&
           (m_usHandle == o.m_usHandle || !IsInstance(m_usHandle) || !IsInstance(o.m_usHandle));
  }
  bool operator!=(const CProcID& o) const { return !(*this == o); }
  bool operator<(const CProcID& o) const {
    if (m_usProcType != o.m_usProcType) return m_usProcType < o.m_usProcType;
    if (!IsInstance(m_usHandle) || !IsInstance(o.m_usHandle)) return false;
    return m_usHandle < o.m_usHandle;
  }

  uint16_t m_usProcType = 0;
  uint16_t m_usHandle = 0;
};

// The own process (number and handle once registered).
CProcID ZetoGetSelfProcID();
