#pragma once
// Registering an NE's SNMPv3 user with the process's security model.
#include "snmp_pp/snmp_pp.h"

namespace UFSNMP {

// 1400 when the user is in place, -1 without a v3 message processor, else
// the security model's error code. The service flow registers by name and
// localises only when the stored pass phrases differ; the NE-manager flow
// localises for the engine at once.
int addSnmpv3User(const OctetStr& engineID, const OctetStr& securityName, long authProtocol,
                  const OctetStr& authPassword, long privProtocol, const OctetStr& privPassword);

}  // namespace UFSNMP
