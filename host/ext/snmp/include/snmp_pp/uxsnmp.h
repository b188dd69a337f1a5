#pragma once
// An SNMP session on one local UDP port (v1, v2c and, with a UTarget, v3). Requests go to any
// target from that port; each request takes the next request id of the
// session (MyMakeReqId), which subclasses may start at a chosen value.
#include <string>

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

  // Asks the agent at address for its authoritative engine id (the
  // discovery exchange of the user-based security model), waiting up to
  // timeoutSec seconds. 0 with the id set, SNMP_CLASS_TIMEOUT without an
  // answer, SNMP_CLASS_TL_FAILED when nothing can be sent.
  int engine_id_discovery(OctetStr& engineId, int timeoutSec, const UdpAddress& address);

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
  int requestV3(int type, Pdu& pdu, const UTarget& target, int nonRepeaters, int maxRepetitions);
  void closeV3();
  int m_socket = -1;
  bool m_bIpv6 = false;
  // The SNMPv3 message session of the last v3 target (agent, user, keys).
  void* m_v3Session = nullptr;
  std::string m_v3Key;
};

// Switches the SNMP library's own log output (to standard error) on or off.
void set_require_log(bool on);
