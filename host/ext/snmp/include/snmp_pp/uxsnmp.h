#pragma once
// An SNMP session on one local UDP port (v1 and v2c). Requests go to any
// target from that port; each request takes the next request id of the
// session (MyMakeReqId), which subclasses may start at a chosen value.
#include "snmp_pp/pdu.h"
#include "snmp_pp/target.h"

class Snmp {
 public:
  // Opens the session on the local port (0: any free port), IPv6 when asked.
  // status: SNMP_CLASS_SUCCESS, SNMP_CLASS_TL_IN_USE when the port is taken,
  // SNMP_CLASS_TL_FAILED when no socket can be had.
  Snmp(int& status, unsigned short localPort = 0, bool ipv6 = false);
  virtual ~Snmp();
  Snmp(const Snmp&) = delete;
  Snmp& operator=(const Snmp&) = delete;

  // Each sends the pdu's bindings, waits for the answer (the target's
  // time-out, then each retry) and fills the pdu with it. 0 on success; the
  // agent's error status (1..18) when it answered one; a negative
  // SNMP_CLASS_* code otherwise.
  virtual int get(Pdu& pdu, const SnmpTarget& target);
  virtual int get_next(Pdu& pdu, const SnmpTarget& target);
  virtual int get_bulk(Pdu& pdu, const SnmpTarget& target, int nonRepeaters, int maxRepetitions);
  virtual int set(Pdu& pdu, const SnmpTarget& target);

  static const char* error_msg(int status);

  // The next request id of this session.
  unsigned long MyMakeReqId();
  // The local port the session is bound to (0 when it has none).
  unsigned short get_local_port() const;

 protected:
  // The request-id counter MyMakeReqId draws from, and how often it wrapped.
  unsigned long m_ulCurrentReqId = 1000;
  unsigned int m_uReqIdWraps = 0;

 private:
  int request(int type, Pdu& pdu, const SnmpTarget& target, int nonRepeaters, int maxRepetitions);
  int m_socket = -1;
  bool m_bIpv6 = false;
};
