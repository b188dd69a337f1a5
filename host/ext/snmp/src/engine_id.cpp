/*
 * Asks an agent for its engine id through the given session and changes engineId only when a
 * non-empty id came back.
 */
#include "ZetoEngineId.h"

int ZETOGetEngineID(const UdpAddress& address, OctetStr& engineId, Snmp* session, int timeoutSec) {
  if (session == nullptr || !address.valid()) return SNMP_CLASS_INVALID_TARGET;
  OctetStr found;
  const int rc = session->engine_id_discovery(found, timeoutSec, address);
  if (rc != SNMP_CLASS_SUCCESS) return rc;
  if (found.len() == 0) return SNMP_CLASS_ERROR;
  engineId = found;
  return SNMP_CLASS_SUCCESS;
}
