#pragma once
// Codes of the SNMP table access library: syntaxes, access rights and
// operation kinds of the MIB description and operation files.
#include "LightString.h"

namespace UFSNMP {

enum MibAccessType {
  NOT_ACCESSIBLE = 1,
  ACCESSIBLE_FOR_NOTIFY = 2,
  READ_ONLY = 3,
  READ_WRITE = 4,
  READ_CREATE = 5,
};

enum MibSyntaxType {
  SYNTAX_OID = 1,
  SYNTAX_OCTETSTR = 2,
  SYNTAX_TIMESTICKS = 3,
  SYNTAX_COUNTER32 = 4,
  SYNTAX_GAUGE32 = 5,
  SYNTAX_COUNTER64 = 6,
  SYNTAX_ADDRESS = 7,
  SYNTAX_IPADDRESS = 8,
  SYNTAX_UDPADDRESS = 9,
  SYNTAX_IPXSOCKADDRESS = 10,
  SnmpInt32_short = 100,
  SnmpInt32_int = 101,
  SnmpInt32_long = 102,
  SnmpInt32_USHORT = 103,
  SnmpInt32_UINT = 104,
  SnmpInt32_ULONG = 105,
  SnmpUInt32_UINT = 106,
  SnmpUInt32_ULONG = 107,
  Counter32_UINT = 108,
  Counter32_ULONG = 109,
  Gauge32_UINT = 110,
  Gauge32_ULONG = 111,
  TimeTicks_UINT = 112,
  TimeTicks_ULONG = 113,
  Counter64_double = 114,
  OctetStr_string = 115,
  Oid_string = 116,
  IpAddress_string = 117,
  UdpAddress_string = 118,
  MacAddress_string = 119,
  IpxAddress_string = 120,
  IpxSockAddress_string = 121,
  GenAddress_string = 122,
  IpV6Address_string = 123,
  SYNTAX_NOT_SET = 255,
};

enum SnmpOperType {
  OPER_GET = 1,
  OPER_GETNEXT = 2,
  OPER_SET = 3,
  OPER_GETBULK = 4,
  OPER_CREATEANDGO = 5,
  OPER_CREATE = 6,
  OPER_DESTROY = 7,
  OPER_GETALL = 8,
  OPER_GETCOUNT = 9,
  OPER_GETTOINDEX = 10,
  OPER_GETFROMTOINDEX = 11,
  OPER_GETALLPO = 12,
  OPER_NOT_SET = 255,
};

// 0: the flow of the NE managers; 1: the service flow.
enum EServiceFlow {
  NEMGR_FLOW = 0,
  SERVICE_FLOW = 1,
};

// Node kinds returned by MibNode::GetNodeType.
enum MibNodeType {
  NODE_INDEX = 1,
  NODE_LEAF = 2,
  NODE_ROWSTATUS = 3,
};

}  // namespace UFSNMP
