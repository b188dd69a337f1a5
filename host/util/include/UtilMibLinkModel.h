#pragma once
// The host model's link records: a link port index built from an FDN, and the
// link model of links that are not fibres of this server (links of other
// managers, logical links).

#include <string>

namespace ns_utilmib {

class CLinkPortIndex {
 public:
  void Init() { *this = CLinkPortIndex(); }

  // Fill the index from a parsed FDN. The parser is any type with
  // GetValue(unsigned long&, const char* key) and GetValue(long&, const char*)
  // (the FDN parser of the utility toolkit). "NE" and "ONE" give the ids; the
  // class key gives the port number, "PP" the middle number of the logical,
  // serial and sub-interface forms, "SUBSLOT" the top number. True when the
  // class key was there.
  template <class Parser>
  bool FromPPUni(const Parser& p) {
    return FromUni(p, "PP", nullptr, "PP");
  }
  template <class Parser>
  bool FromLMPUni(const Parser& p) {
    return FromUni(p, "LP", "PP", "LP");
  }
  template <class Parser>
  bool FromSerialPUni(const Parser& p) {
    return FromUni(p, "SERIAL", "PP", "SERIAL");
  }
  template <class Parser>
  bool FromSubIfUni(const Parser& p) {
    return FromUni(p, "SUBIF", "PP", "SUBIF");
  }

  unsigned long m_ulNeID = 0;  // 0: not set
  unsigned long m_ulOneID = 0;
  std::string m_strFDN;
  std::string m_strClass;
  unsigned long m_ulPortNo = 0;
  int m_iMiddleNo = -1;  // 0 or -1: none
  int m_iTopNo = -1;     // -1: none

 private:
  template <class Parser>
  bool FromUni(const Parser& p, const char* portKey, const char* middleKey, const char* cls) {
    unsigned long u = 0;
    if (p.GetValue(u, "NE")) m_ulNeID = u;
    if (p.GetValue(u, "ONE")) m_ulOneID = u;
    long v = 0;
    if (!p.GetValue(v, portKey)) return false;
    m_ulPortNo = static_cast<unsigned long>(v);
    if (middleKey != nullptr && p.GetValue(v, middleKey)) m_iMiddleNo = static_cast<int>(v);
    if (p.GetValue(v, "SUBSLOT")) m_iTopNo = static_cast<int>(v);
    m_strClass = cls;
    return true;
  }
};

class CLinkMgrModel {
 public:
  void Init() { *this = CLinkMgrModel(); }

  std::string m_strLinkID;  // the link's identity text
  std::string m_strLinkName;
  std::string m_strUserLabel;
  std::string m_strNativeName;
  std::string m_strMemo;
  unsigned short m_usLinkType = 0;
  unsigned short m_usDirection = 0;
  CLinkPortIndex m_srcPort;
  CLinkPortIndex m_dstPort;
  unsigned long m_ulSrcPortID = 0;  // compact port ids
  unsigned long m_ulDstPortID = 0;
  int m_iLevel = 0;
  unsigned short m_usState = 0;
  int m_iRate = 0;
  double m_dLength = 0;
  double m_dWane = 0;
  std::string m_strOwner;
  std::string m_strBuilder;
  std::string m_strMaintainer;
  int m_iWeight = 0;
  int m_iCost = 0;
  int m_iSpeed = 0;
  long m_llBuildTime = 0;

  std::string m_strSrcNeName, m_strDstNeName;
  std::string m_strSrcPortName, m_strDstPortName;
  std::string m_strSrcCpName, m_strDstCpName;
  std::string m_strSrcSubCardName, m_strDstSubCardName;
  std::string m_strSrcPortIpAddr, m_strDstPortIpAddr;
  std::string m_strSrcPortAlias, m_strDstPortAlias;
  int m_iSrcPortInfoType = 0;
  int m_iDstPortInfoType = 0;
  unsigned short m_usP2MPLable = 0;
  int m_iMidNe = 0;
};

}  // namespace ns_utilmib
