#pragma once
// Records the host's inventory modules exchange with the modules that call
// them: NEs, ONEs, boards, ports, port names and states, fibres on NEs and
// topology links.

#include <list>
#include <string>
#include <tuple>

#include "UtilMibPortIndex.h"

// Domain codes of NE and board records.
enum TNDomainCode : unsigned long {
  DOMAIN_SDH = 1,
  DOMAIN_SONET = 2,
  DOMAIN_WDM = 3,
  DOMAIN_ETH = 4,
  DOMAIN_QMR = 11,
  DOMAIN_PTN = 16,
  DOMAIN_ACCESS = 20,  // access NEs: their port states come from their NE manager
};

// A board key. A query for every board of an NE uses ONE id 0, shelf
// 0x7FFFFFFF, slot 0 and sub-slot -1.
class TNCircuitPack {
 public:
  TNCircuitPack() = default;
  TNCircuitPack(unsigned long oneID, unsigned long neID, int shelfID, unsigned long slotID, int subSlotID)
      : m_ulOneID(oneID), m_ulNeID(neID), m_iShelfID(shelfID), m_ulSlotID(slotID), m_iSubSlotID(subSlotID) {}
  bool operator<(const TNCircuitPack& o) const {
    return std::tie(m_ulOneID, m_ulNeID, m_iShelfID, m_ulSlotID, m_iSubSlotID) <
           std::tie(o.m_ulOneID, o.m_ulNeID, o.m_iShelfID, o.m_ulSlotID, o.m_iSubSlotID);
  }
  bool operator==(const TNCircuitPack& o) const {
    return m_ulOneID == o.m_ulOneID && m_ulNeID == o.m_ulNeID && m_iShelfID == o.m_iShelfID &&
           m_ulSlotID == o.m_ulSlotID && m_iSubSlotID == o.m_iSubSlotID;
  }
  // True for the key that stands for all boards of its NE.
  bool IsAllBoardsOfNe() const { return m_iShelfID == 0x7FFFFFFF; }

  unsigned long m_ulOneID = 0;
  unsigned long m_ulNeID = 0;
  int m_iShelfID = -1;
  unsigned long m_ulSlotID = 0;
  int m_iSubSlotID = -1;
};

// A board record.
class TNCPInfo {
 public:
  unsigned long m_ulNeID = 0;
  unsigned long m_ulOneID = 0;
  int m_iShelfID = 0;
  unsigned long m_ulSlotID = 0;
  int m_iSubSlotID = 0;
  int m_iBoardType = 0;  // low 16 bits: the board type
  std::string m_strName;
  std::string m_SlotTypeName;  // the board's word in script port texts
  std::list<unsigned long> m_lstDomain;
};

// A port record; the defaults are those of a port the inventory said nothing
// about.
class TNCPPort {
 public:
  ns_utilmib::TNCPPortIndex m_index;
  int m_iPortType = 0;  // 1802 and 2817 microwave ports, 311 the virtual-fibre port
  unsigned int m_uiLevel = 0;
  std::string m_strPortName;
  unsigned short m_usUseState = 4;
  unsigned short m_usUseState2 = 4;
  unsigned char m_ucSignalKind = 255;  // 0 electrical, 1 optical, 255 unknown
  unsigned char m_ucCode4 = 0;
  unsigned char m_ucFiberDir = 1;
  unsigned int m_uiNumber1 = 0xFFFFFFFF;
  unsigned int m_uiNumber2 = 0xFFFFFFFF;
  std::string m_strText2 = "--";
  std::string m_strText3 = "--";
  std::string m_strFDN;
  std::string m_strText5;
  unsigned int m_uiNumber3 = 0;
  std::list<std::string> m_lstExtra;
};

// An NE record.
class TNNEInfo {
 public:
  unsigned long m_ulNeID = 0;
  unsigned long m_ulOneID = 0;  // the ONE the NE is a shelf of; 0 when none
  unsigned long m_ulThirdID = 0;
  unsigned short m_usCode = 0;
  unsigned char m_ucFlag1 = 0;
  unsigned char m_ucFlag2 = 0;
  std::string m_strName;
  unsigned short m_usNeType = 0;
  std::list<unsigned long> m_lstDomain;
  std::string m_strText;    // the NE's type name
  std::string m_strIpAddr;  // the NE's address as its manager reports it
};

namespace ns_utilmib {
// An access NE: its type lists the access domain.
inline bool IsAccessNe(const TNNEInfo& ne) {
  for (unsigned long d : ne.m_lstDomain)
    if (d == DOMAIN_ACCESS) return true;
  return false;
}
}  // namespace ns_utilmib

// A ONE record.
class TNONEInfo {
 public:
  unsigned long m_ulOneID = 0;
  std::string m_strName;
  unsigned short m_usCode = 0;
  std::list<unsigned long> m_lstNeID;  // its shelves
  std::list<std::string> m_lstExtra;
};

// A port's names: its board's name, its CLI name and the port name.
class TNPortName {
 public:
  std::string m_strBoardName;
  std::string m_strCliName;
  std::string m_strPortName;
};

// The two state words of a port as its NE manager reports them.
class TNPortStatus {
 public:
  unsigned int m_uiState1 = 0;
  unsigned int m_uiState2 = 0;
  unsigned long AsStatus64() const { return (static_cast<unsigned long>(m_uiState1) << 32) | m_uiState2; }
};

// A port's address and description; "--" when it has none.
class TNPortIpDesc {
 public:
  std::string m_strIpAddr = "--";
  std::string m_strMask = "--";
  std::string m_strDesc = "--";
};

class PairPort {
 public:
  ns_utilmib::TNCPPortIndex m_srcPort;
  ns_utilmib::TNCPPortIndex m_snkPort;
};

// A fibre configured on an NE.
class NEFiberPortPair {
 public:
  unsigned long m_ulNeID = 0;
  unsigned long m_ulFiberNo = 0;
  ns_utilmib::TNCPPortIndex m_srcPort;
  ns_utilmib::TNCPPortIndex m_snkPort;
};

// A link of the topology.
class LinkStruct {
 public:
  int m_iFiberID = 0;
  std::string m_strTopoLinkID;
  int m_iLinkType = 0;
  unsigned long m_ulSrcOneID = 0, m_ulSrcNeID = 0, m_ulSrcSlotID = 0, m_ulSrcPortID = 0;
  std::string m_strSrcText;
  unsigned long m_ulSnkOneID = 0, m_ulSnkNeID = 0, m_ulSnkSlotID = 0, m_ulSnkPortID = 0;
  std::string m_strSnkText;
  std::string m_strLinkName;
  int m_iDirection = 0;
  int m_iNumber1 = 0;
  int m_iNumber2 = 0;
};

// An end port as a script names it: the logical NE id, the port text
// "<big slot>-<board label>-<port>[-<sub-slot>]", the port's FDN text and its
// domain. Ordered by NE id, port text, FDN text, domain.
class TNScriptPortKey {
 public:
  bool operator<(const TNScriptPortKey& o) const {
    return std::tie(m_ulNeID, m_strPort, m_strFDN, m_ulDomain) <
           std::tie(o.m_ulNeID, o.m_strPort, o.m_strFDN, o.m_ulDomain);
  }
  unsigned long m_ulNeID = 0;
  std::string m_strPort;
  std::string m_strFDN;
  unsigned long m_ulDomain = 0;
};

// The outcome of one operation: a code (0 success) and two texts.
class TESingleReturn {
 public:
  TESingleReturn() = default;
  explicit TESingleReturn(unsigned long code, const std::string& reason = "", const std::string& detail = "")
      : m_ulResult(code), m_strReason(reason), m_strDetail(detail) {}
  operator unsigned long() const { return m_ulResult; }
  unsigned long m_ulResult = 0;
  std::string m_strReason;
  std::string m_strDetail;
};
