#pragma once
// NE records a hosting NE-manager module hands to the NE protocol adapter:
// one connection point of an NE, and the summary of one NE.

#include <cstdint>
#include <string>

struct CmdAndFdcNECp {
  unsigned long m_ulNEID = 0;
  unsigned long m_ulCpID = 0;
  std::string m_strCpName;
  std::string m_strAddress;
};

struct CmdAndFdcNEInfo {
  unsigned long m_ulNEID = 0;
  std::string m_strName;
  unsigned long m_ulDevType = 0;
  unsigned long m_ulVersion = 0;
  int m_iProtocolType = 0;
  bool m_bPreconfig = false;
};
