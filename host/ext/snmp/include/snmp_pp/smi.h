#pragma once
// SNMP value syntaxes and the result codes of the SNMP classes.
#include <memory>
#include <string>

// Value syntaxes (the BER tags of SNMP values).
enum {
  sNMP_SYNTAX_INT32 = 0x02,
  sNMP_SYNTAX_INT = 0x02,
  sNMP_SYNTAX_OCTETS = 0x04,
  sNMP_SYNTAX_NULL = 0x05,
  sNMP_SYNTAX_OID = 0x06,
  sNMP_SYNTAX_IPADDR = 0x40,
  sNMP_SYNTAX_CNTR32 = 0x41,
  sNMP_SYNTAX_GAUGE32 = 0x42,
  sNMP_SYNTAX_UINT32 = 0x42,
  sNMP_SYNTAX_TIMETICKS = 0x43,
  sNMP_SYNTAX_OPAQUE = 0x44,
  sNMP_SYNTAX_CNTR64 = 0x46,
  sNMP_SYNTAX_NOSUCHOBJECT = 0x80,
  sNMP_SYNTAX_NOSUCHINSTANCE = 0x81,
  sNMP_SYNTAX_ENDOFMIBVIEW = 0x82
};

// Results: 0 success, negative for the session's own failures, 1..18 the
// error status an agent answered.
enum {
  SNMP_CLASS_SUCCESS = 0,
  SNMP_CLASS_ERROR = -1,
  SNMP_CLASS_RESOURCE_UNAVAIL = -2,
  SNMP_CLASS_INTERNAL_ERROR = -3,
  SNMP_CLASS_TIMEOUT = -5,
  SNMP_CLASS_INVALID = -10,
  SNMP_CLASS_INVALID_PDU = -11,
  SNMP_CLASS_TL_FAILED = -12,
  SNMP_CLASS_TL_IN_USE = -13,
  SNMP_CLASS_INVALID_TARGET = -14,
  SNMP_CLASS_INVALID_OID = -15
};

// PDU types.
enum {
  sNMP_PDU_GET = 0xA0,
  sNMP_PDU_GETNEXT = 0xA1,
  sNMP_PDU_RESPONSE = 0xA2,
  sNMP_PDU_SET = 0xA3,
  sNMP_PDU_GETBULK = 0xA5,
  sNMP_PDU_REPORT = 0xA8
};

// Protocol versions.
enum snmp_version { version1 = 0, version2c = 1, version3 = 3 };

// SNMPv3 security levels and the user-based security model.
enum { SNMP_SECURITY_LEVEL_NOAUTH_NOPRIV = 1, SNMP_SECURITY_LEVEL_AUTH_NOPRIV = 2, SNMP_SECURITY_LEVEL_AUTH_PRIV = 3 };
#define SNMP_SECURITY_MODEL_USM 3

// Base of every SNMP value.
class SnmpSyntax {
 public:
  virtual ~SnmpSyntax() = default;
  virtual int get_syntax() const = 0;
  virtual SnmpSyntax* clone() const = 0;
  virtual std::string get_printable() const = 0;
  virtual bool valid() const { return true; }
};
