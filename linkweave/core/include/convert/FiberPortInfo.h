#pragma once
// One fibre end while the ports of a fibre are chosen: where it is, the
// names shown, the port's type and signal kind, and what it can carry.

#include <cstdint>
#include <string>
#include <vector>

struct FiberPortInfo {
  // The ids zeroed, the names and lists made empty, then Clear.
  FiberPortInfo() : m_ullNeID(0), m_iShelfID(0), m_ullSlotID(0), m_iSubSlotID(0), m_ullPortID(0) { Clear(); }
  // Every id and flag 0, every name empty, both lists empty.
  void Clear() {
    m_ullNeID = 0;
    m_iShelfID = 0;
    m_ullSlotID = 0;
    m_iSubSlotID = 0;
    m_ullPortID = 0;
    m_strNeName.clear();
    m_strShelfName.clear();
    m_strSlotName.clear();
    m_strSubSlotName.clear();
    m_strPortName.clear();
    m_iPortType = 0;
    m_ucSignalKind = 0;
    m_ucUsed = 0;
    m_ucVirtual = 0;
    m_vecSupportFiberType.clear();
    m_vecLevel.clear();
  }

  uint64_t m_ullNeID;
  int m_iShelfID;
  uint64_t m_ullSlotID;
  int m_iSubSlotID;
  uint64_t m_ullPortID;
  std::string m_strNeName;
  std::string m_strShelfName;
  std::string m_strSlotName;
  std::string m_strSubSlotName;
  std::string m_strPortName;
  int m_iPortType;
  uint8_t m_ucSignalKind;  // 0 electrical, 1 optical, 255 unknown
  uint8_t m_ucUsed;        // a fibre ends on the port
  uint8_t m_ucVirtual;     // a virtual port
  // The fibre types the port supports (Fiber_TypeMapping::GetPortSupportFiber).
  std::vector<int> m_vecSupportFiberType;
  // The port's levels.
  std::vector<int> m_vecLevel;
};
