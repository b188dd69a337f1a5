#pragma once
// Records moved between the caller, the request facade and the operations,
// and the text, number and byte helpers used to build and read OIDs.
#include <list>
#include <string>
#include <vector>

#include "MibModel.h"
#include "TEValue.h"
#include "snmp_pp/snmp_pp.h"

// SNMP parameters of one device. Five strings are secrets of the device:
// the two communities, the security name and the two pass phrases.
struct stDevSNMPPara {
  int iDevID = 0;
  int iSnmpVersion = 0;  // 0 v1, 1 v2c, 3 v3
  std::string strReadCommunity;
  std::string strWriteCommunity;
  int iPort = 161;
  int iReserved1 = 0;
  int iReserved2 = 0;
  unsigned short usTimeout = 10;  // seconds per attempt
  unsigned short usRetries = 3;
  unsigned short usReserved = 0;
  unsigned short usNonRepeaters = 0;
  unsigned short usMaxRepetitions = 10;
  std::string strSecurityName;
  std::string strContextName;
  std::string strContextEngineID;
  std::string strEngineID;
  unsigned short usAuthProtocol = 0;
  std::string strAuthPassPhrase;
  unsigned short usPrivProtocol = 0;
  std::string strPrivPassPhrase;
  std::string strReserved;
  // Bulk flag: walks (GetAll, GetCount, GetFromToIndex, GetToIndex) read
  // with GETBULK when it is set and Init allows bulk requests (v2c, v3).
  unsigned char ucBulkFlag = 0;
};

// Overwrites the five secrets with NUL, keeping their lengths.
void ClearDevSnmpParaSecrets(stDevSNMPPara& para);

struct SnmpOperPara {
  std::string strDevIP;
  stDevSNMPPara devPara;
  bool bBulkWalk = false;
  UFSNMP::LString strCodeSet = UFSNMP::LString("utf-8");
};

namespace UFSNMP {

// Which SNMP class carries a value (13: none, neither sent nor read).
enum SnmpValueClass {
  VC_INT32 = 0,
  VC_UINT32 = 1,
  VC_OCTETSTR = 2,
  VC_TIMETICKS = 3,
  VC_COUNTER32 = 4,
  VC_GAUGE32 = 5,
  VC_COUNTER64 = 6,
  VC_UDPADDRESS = 7,
  VC_IPADDRESS = 8,
  VC_IPX = 9,
  VC_MACADDRESS = 10,
  VC_GENADDRESS = 11,
  VC_OID = 12,
  VC_NONE = 13,
};

// The value class of a syntax code.
int ValueClassOfSyntax(int syntaxCode);

struct InPutPara {
  std::string strName;
  std::string strOid;
  std::string strSyntaxTypeName;
  TEValue value = TEValue("?");
  int iOidLength = 0;
  int iSyntax = SYNTAX_NOT_SET;
  int iNodeType = 255;
  int iValueClass = VC_NONE;
  bool bIsCode = false;

  // A value equal to the text "?" counts as unset.
  bool HasValue() const;
};

struct ResultColumn {
  std::string strName;
  std::string strOid;
  std::string strSyntaxTypeName;
  int iValueClass = VC_NONE;
  bool bIsCode = false;
  std::vector<TEValue> values;
  std::vector<int> cellStatus;
};

struct ColName {
  std::string strName;
  std::string strOid;
  std::string strSyntaxTypeName;
  int iValueClass = VC_NONE;
  bool bIsCode = false;
};

}  // namespace UFSNMP

// An IP address that travels as an OCTET STRING of its 16 bytes when it is
// IPv6, and as an IpAddress when it is IPv4.
class IPV6Adderss : public IpAddress {
 public:
  IPV6Adderss() = default;
  IPV6Adderss(const char* text) : IpAddress(text) {}  // NOLINT
  int get_syntax() const override { return is_ipv6() ? sNMP_SYNTAX_OCTETS : sNMP_SYNTAX_IPADDR; }
  SnmpSyntax* clone() const override { return new IPV6Adderss(*this); }
};

std::string IntToString(int value, int radix);
unsigned int StringToUInt(const std::string& text);
std::string UIntToString(const unsigned int& value);
int HexPairToInt(char high, char low);
void VectorToOctetStr(const std::vector<char>& bytes, OctetStr& out);
std::string OctetsToOidText(const std::string& text);
std::string OctetsToOidText(const UFSNMP::LString& text);
std::string OctetsToLengthOidText(const std::string& text);
std::string OctetsToLengthOidText(const UFSNMP::LString& text);
std::string MacToOidText(const char* mac);
std::string Ipv6ToOidText(const char* ipv6);
TEValue Ipv6TextToOctets(const std::string& ipv6);
void WipeOctetStr(OctetStr& value);

// The operation base, whose checkIPV6 the helpers above use.
#include "CAbstractSnmpOper.h"
