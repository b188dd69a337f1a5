// Records of the IP allocation module and the dotted-text conversion.
#include "IpAllocRecords.h"

#include <cstdlib>
#include <vector>

#include "CIpPoolMgr.h"
#include "IpAllocNumbers.h"
#include "IpAllocUtil.h"
#include "PlinthText.h"
#include "VUDOText.h"
#include "asnkolnacommon.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

using qconcordmgripalloc::Ipv4Of;

// Converts addresses between dotted text and 32-bit numbers and builds the module's records from
// decoded ASN messages. Two message families carry the same content, so the range records share
// one template and differ in their thin constructors. Subnet names are joined into one
// semicolon-separated text, which GetSubnetList later takes apart again.
uint32_t CIpPoolMgr::converIPToUINT(const std::string& text) {
  std::vector<std::string> pieces;
  Plinth::Split(pieces, text, ".");
  if (pieces.size() != 4) {
    IpAllocLog("[CIpPoolMgr::converIPToUINT]Invalid ip string:%s", text.c_str());
    return 0;
  }
  uint32_t sum = 0;
  for (int i = 0; i < 4; ++i)
    sum += static_cast<uint32_t>(std::strtol(pieces[static_cast<size_t>(i)].c_str(), nullptr, 10)) << (24 - 8 * i);
  return sum;
}

std::string converUINTToIP(uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
         "." + std::to_string(ip & 0xFF);
}

// Copies by length, as the octets need no terminator, then cuts at the first zero byte: five
// octets "ab", zero, "cd" give "ab".
std::string AsnOcts2String(const AsnOcts& octs) {
  if (octs.Len() == 0 || octs.data() == nullptr) return std::string();
  std::string s(octs.data(), octs.Len());
  const size_t nul = s.find('\0');
  return nul == std::string::npos ? s : s.substr(0, nul);
}

CUserIPRange::CUserIPRange(const asnkolnacommon::AsnUserIPRange& m)
    : m_dwInitIP(Ipv4Of(m.startIP)), m_dwEndIP(Ipv4Of(m.endIP)), m_dwNetmask(Ipv4Of(m.netmask)) {}
CUserIPRange::CUserIPRange(const qconcordmgripalloc::QAsnUserIPRange& m)
    : m_dwInitIP(Ipv4Of(m.startIP)), m_dwEndIP(Ipv4Of(m.endIP)), m_dwNetmask(Ipv4Of(m.netmask)) {}

namespace {
// Meant for a freshly constructed record, since the subnet names are appended. The message must
// carry ipRangeInfo, which is dereferenced unchecked, while a missing rangeID becomes 0.
template <class Msg, class Rec>
void FromRangeMsg(const Msg& m, Rec& r) {
  r.m_iRangeID = m.rangeID.get() != nullptr ? static_cast<int32_t>(m.rangeID.get()->Value()) : 0;
  r.m_strName = AsnOcts2String(m.rangeName);
  // Assigns just the base part, so the id and name set above survive.
  static_cast<CUserIPRange&>(r) = CUserIPRange(*m.ipRangeInfo);
  // Nonzero until an operation stores its outcome, where 0 stands for success.
  r.m_lResult = -1;
  r.m_isAutoAlloc = static_cast<int32_t>(m.isAutoAlloc.Value());
  if (const auto* list = m.subnetList.get()) {
    for (AsnListNode* n = list->FirstNode(); n != nullptr; n = n->next) {
      const std::string name = AsnOcts2String(*static_cast<const AsnOcts*>(n->data));
      r.m_subnet += name + ";";
      r.m_setSubnet.insert(name);
    }
  }
  r.m_isOnlyCrossSubnet = static_cast<int32_t>(m.isOnlyCrossSubnet.Value());
}
}  // namespace

CIPRangeDtlInfo::CIPRangeDtlInfo(const asnkolnacommon::AsnIPRangeDtlInfo& m) { FromRangeMsg(m, *this); }
CIPRangeDtlInfo::CIPRangeDtlInfo(const qconcordmgripalloc::QAsnIPRangeDtlInfo& m) { FromRangeMsg(m, *this); }

// The white-space characters that end a word read from a stream.
constexpr const char* kBlanks = " \t\n\v\f\r";

// Appends the first word of each piece to out: " north one;;b" gives "north" and "b". Empty and
// blank pieces are skipped.
void CIPRangeDtlInfo::GetSubnetList(std::list<std::string>& out) const {
  if (m_subnet.empty()) return;
  size_t start = 0;
  // Equality is allowed because a trailing semicolon leaves start at the size; that last round
  // sees an empty piece and moves start past the end.
  while (start <= m_subnet.size()) {
    size_t end = m_subnet.find(';', start);
    if (end == std::string::npos) end = m_subnet.size();
    std::string piece = m_subnet.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const size_t b = piece.find_first_not_of(kBlanks);
    if (b == std::string::npos) continue;
    const size_t e = piece.find_first_of(kBlanks, b);
    out.push_back(piece.substr(b, e == std::string::npos ? std::string::npos : e - b));
  }
}

bool CAllocIPInfo::IsFDNEmpty() const {
  // Trim changes its argument, so it works on a copy; a name of mere blanks counts as empty.
  std::string t = m_strResFDN;
  VUDO_util::Trim(t);
  return t.empty();
}

CPortIPInfo::CPortIPInfo(const qcommon::QAsnUniResID& m)
    : m_strFDN(m.strFDN.str()), m_strMOC(m.strMOC.str()), m_dwNeID(static_cast<uint32_t>(m.neID.Value())) {}

// The port identity comes from the delegated constructor, so portIndex must be present; address
// and mask are added afterwards.
CPortIPInfo::CPortIPInfo(const qconcordmgripalloc::QAsnPortIpInfo& m) : CPortIPInfo(*m.portIndex) {
  m_dwIP = Ipv4Of(m.portIp);
  m_dwNetmask = Ipv4Of(m.ipMask);
}

// Overwrites an existing record and clears its error code, but leaves m_strMOC as it was.
void CPortIPInfo::From(const CAllocIPInfo& r) {
  m_strFDN = r.m_strResFDN;
  m_dwNeID = r.m_dwDevID;
  m_dwIP = r.m_dwIP;
  m_dwNetmask = r.m_dwNetmask;
  m_iAllocErrCode = 0;
}

// Both port indexes are dereferenced, so the message must carry both ends of the link.
CLinkAllocIPInfo::CLinkAllocIPInfo(const qconcordmgripalloc::QAsnPortAllocIP& m)
    : m_oSrcPort(*m.srcPortIndex), m_oDstPort(*m.dstPortIndex), m_dwLinkID(static_cast<uint32_t>(m.linkID.Value())) {}
