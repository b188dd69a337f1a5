#pragma once
// Local UDP ports for SNMP sessions. The management centre (process 3001,
// command 4193219) assigns each process groups of ten ports; group g holds
// SNMP_PORT_BEGIN + 10g .. + 9 (frame.cfg; default 15800..15900), so
// processes with different groups never share a local port. SNMP objects
// made here continue, per local port, the request ids of the object that
// used the port before them.

#include <functional>
#include <string>

#include "snmp_pp/uxsnmp.h"

namespace Plinth {

// Takes a free port of the pool (0 when none could be had after ten
// attempts a second apart). Returns 0.
int GetSnmpPort(unsigned short& port);
// Marks the port free again.
void ReleaseSnmpPort(unsigned short port);
void ReleaseSnmpPort(unsigned short port, bool flag);

// An SNMP session bound to a pooled port; deleting it gives the port back
// and keeps its next request id for the port's next session.
class CSnmpZOD2 : public Snmp {
 public:
  CSnmpZOD2(int& status, unsigned short port, bool ipv6);
  ~CSnmpZOD2() override;
  unsigned short GetBoundPort() const { return m_usPort; }

 private:
  unsigned short m_usPort;
};

// A new session on a pooled port (the caller deletes it), or null after 50
// sessions that failed to open; status is the last session's.
CSnmpZOD2* CreateSnmpObj(int& status, bool ipv6);

// Observer of the library's log lines (level 2 debug ... 5 error) (tests).
using PortwellLogTap = std::function<void(int level, const std::string& text)>;
void SetPortwellLogTap(PortwellLogTap tap);

}  // namespace Plinth
