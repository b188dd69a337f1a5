#pragma once
// The plain records of the IP address allocation module and the conversion
// between dotted IPv4 texts and 32-bit values (first number in the most
// significant byte: 10.0.0.1 is 0x0A000001).

#include <cstdint>
#include <list>
#include <set>
#include <string>

class AsnOcts;
namespace asnkolnacommon {
class AsnUserIPRange;
class AsnIPRangeDtlInfo;
}  // namespace asnkolnacommon
namespace qconcordmgripalloc {
class QAsnUserIPRange;
class QAsnIPRangeDtlInfo;
class QAsnPortIpInfo;
class QAsnPortAllocIP;
}  // namespace qconcordmgripalloc
namespace qcommon {
class QAsnUniResID;
}

// The dotted text of a value (10.0.0.1).
std::string converUINTToIP(uint32_t ip);
// The octets up to the first NUL; empty without data.
std::string AsnOcts2String(const AsnOcts& octs);

class CUserIPRange {
 public:
  CUserIPRange() = default;
  explicit CUserIPRange(const asnkolnacommon::AsnUserIPRange& m);
  explicit CUserIPRange(const qconcordmgripalloc::QAsnUserIPRange& m);
  bool operator==(const CUserIPRange& o) const {
    return m_dwReserved == o.m_dwReserved && m_dwInitIP == o.m_dwInitIP && m_dwEndIP == o.m_dwEndIP &&
           m_dwNetmask == o.m_dwNetmask;
  }

  uint32_t m_dwReserved = 0;
  uint32_t m_dwInitIP = 0;
  uint32_t m_dwEndIP = 0;
  uint32_t m_dwNetmask = 0;
};

class CIPRangeDtlInfo : public CUserIPRange {
 public:
  CIPRangeDtlInfo() = default;
  explicit CIPRangeDtlInfo(const asnkolnacommon::AsnIPRangeDtlInfo& m);
  explicit CIPRangeDtlInfo(const qconcordmgripalloc::QAsnIPRangeDtlInfo& m);
  // Order by range id, compared as unsigned 32-bit.
  bool operator<(const CIPRangeDtlInfo& o) const {
    return static_cast<uint32_t>(m_iRangeID) < static_cast<uint32_t>(o.m_iRangeID);
  }
  // The subnet names of m_subnet in text order, empty pieces skipped, each
  // piece read as one word; appended.
  void GetSubnetList(std::list<std::string>& out) const;

  int32_t m_iRangeID = 0;
  std::string m_strName;
  int64_t m_lResult = 0;
  int32_t m_isAutoAlloc = 0;
  std::string m_subnet;
  std::set<std::string> m_setSubnet;
  int32_t m_isOnlyCrossSubnet = 0;
};

class CAllocIPInfo {
 public:
  // All of range, link, address, mask, NE, FDN and usage equal.
  bool operator==(const CAllocIPInfo& o) const {
    return m_iRangeID == o.m_iRangeID && m_dwLinkID == o.m_dwLinkID && m_dwIP == o.m_dwIP &&
           m_dwNetmask == o.m_dwNetmask && m_dwDevID == o.m_dwDevID && m_strResFDN == o.m_strResFDN &&
           m_iUsage == o.m_iUsage;
  }
  bool IsSameUse(const CAllocIPInfo& o) const {
    return m_dwIP == o.m_dwIP && m_dwDevID == o.m_dwDevID && m_strResFDN == o.m_strResFDN && m_iUsage == o.m_iUsage;
  }
  bool IsSamePortIP(const CAllocIPInfo& o) const {
    return m_dwIP == o.m_dwIP && m_dwDevID == o.m_dwDevID && m_strResFDN == o.m_strResFDN;
  }
  bool IsSameNeIP(const CAllocIPInfo& o) const { return m_dwIP == o.m_dwIP && m_dwDevID == o.m_dwDevID; }
  // Same address and NE, and this FDN holds the other's as a substring.
  bool Covers(const CAllocIPInfo& o) const {
    return IsSameNeIP(o) && m_strResFDN.find(o.m_strResFDN) != std::string::npos;
  }
  // True when the FDN is empty after trimming.
  bool IsFDNEmpty() const;

  int32_t m_iRangeID = -1;
  uint32_t m_dwLinkID = 0;
  uint32_t m_dwIP = 0;
  uint32_t m_dwNetmask = 0;
  uint32_t m_dwDevID = 0xFFFFFFFF;
  std::string m_strResFDN;
  int32_t m_iIPConf = 0;
  int32_t m_iUsage = 0;
  int64_t m_lUpdateTime = 0;
};

// Block n covers the addresses 4n to 4n+3.
struct CIPBlockRange {
  uint32_t m_dwFirst = 0;
  uint32_t m_dwLast = 0;
  uint32_t Count() const { return m_dwLast + 1 - m_dwFirst; }
};

class CPortIPInfo {
 public:
  CPortIPInfo() = default;
  explicit CPortIPInfo(const qcommon::QAsnUniResID& m);
  explicit CPortIPInfo(const qconcordmgripalloc::QAsnPortIpInfo& m);
  // FDN, NE, address and mask of the record; the MOC stays as it is.
  void From(const CAllocIPInfo& r);

  int32_t m_iAllocErrCode = 0;
  std::string m_strFDN;
  std::string m_strMOC;
  uint32_t m_dwNeID = 0;
  uint32_t m_dwIP = 0xFFFFFFFF;
  uint32_t m_dwNetmask = 0xFFFFFFFC;
};

class CLinkAllocIPInfo {
 public:
  CLinkAllocIPInfo() = default;
  explicit CLinkAllocIPInfo(const qconcordmgripalloc::QAsnPortAllocIP& m);
  void SetResult(uint32_t first, uint32_t second, uint32_t netmask) {
    m_oSrcPort.m_dwIP = first;
    m_oDstPort.m_dwIP = second;
    m_oSrcPort.m_dwNetmask = netmask;
    m_oDstPort.m_dwNetmask = netmask;
  }
  void ResetErrors() {
    m_oSrcPort.m_iAllocErrCode = 0;
    m_oDstPort.m_iAllocErrCode = 0;
  }

  CPortIPInfo m_oSrcPort;
  CPortIPInfo m_oDstPort;
  uint32_t m_dwLinkID = 0;
};

// One NE's facts from the NE managers (command 2621458).
struct CIpNeInfo {
  uint64_t m_ulNeID = 0;
  uint64_t m_ulPhyID = 0;
  uint64_t m_ulOneID = 0;  // the NE this NE belongs to; 0 for none
  uint16_t m_usConfigState = 0;
  bool m_bVirtual = false;  // NE type 1894
  bool m_bPreconfig = true;
  std::string m_strName;
  uint16_t m_usNeType = 0;
  std::list<int64_t> m_lstDomain;
  std::string m_strAddress;
};

struct CIPResDispInfo {
  bool m_bParsed = false;
  uint32_t m_dwDevID = 0xFFFFFFFF;
  int32_t m_iFrame = -1;
  int32_t m_iSlot = -1;
  int32_t m_iSubSlot = -1;
  int32_t m_iPort = -1;
  std::string m_strResFDN;
  std::string m_strDevName;
  std::string m_strPortName;
  std::string m_strIP;
  std::string m_strMOC;
};
