#pragma once
// The authoritative engine id of an SNMPv3 agent, asked through a session of
// the caller's (so the request leaves from that session's local port).
#include "snmp_pp/snmp_pp.h"

// 0 with engineId set; SNMP_CLASS_INVALID_TARGET for no session or a bad
// address; SNMP_CLASS_TIMEOUT when the agent does not answer within
// timeoutSec seconds; SNMP_CLASS_TL_FAILED when nothing can be sent.
// engineId is left as it was on every failure.
int ZETOGetEngineID(const UdpAddress& address, OctetStr& engineId, Snmp* session, int timeoutSec = 2);
