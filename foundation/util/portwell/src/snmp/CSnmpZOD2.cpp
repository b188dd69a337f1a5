#include <vector>

#include "SnmpPortPool.h"
#include "StringUtils.h"
#include "pool/CPortPool.h"
#include "pool/PortwellLog.h"

namespace Plinth {

CSnmpZOD2::CSnmpZOD2(int& status, unsigned short port, bool ipv6) : Snmp(status, port, ipv6), m_usPort(port) {
  m_ulCurrentReqId = static_cast<unsigned long>(portwell::CPortReqIdTable::Instance()->Get(port));
  m_uReqIdWraps = 0;
}

CSnmpZOD2::~CSnmpZOD2() {
  if (m_usPort != 0) {
    // The next id is kept before the port is free, so that the port's next
    // session cannot start from the old value.
    portwell::CPortReqIdTable::Instance()->Set(m_usPort, static_cast<long>(MyMakeReqId()));
    ReleaseSnmpPort(m_usPort);
  }
}

CSnmpZOD2* CreateSnmpObj(int& status, bool ipv6) {
  std::vector<CSnmpZOD2*> rejected;
  for (int attempt = 0; attempt < 50; ++attempt) {
    unsigned short port = 0;
    GetSnmpPort(port);
    CSnmpZOD2* obj = new CSnmpZOD2(status, port, ipv6);
    if (status == 0) {
      for (CSnmpZOD2* r : rejected) delete r;
      return obj;
    }
    portwell::Info(format("status=%d, port=%d", status, static_cast<int>(port)), "Plinth::CreateSnmpObj", __LINE__);
    rejected.push_back(obj);  // its port stays busy, so the next attempt gets another
  }
  for (CSnmpZOD2* r : rejected) delete r;
  return nullptr;
}

}  // namespace Plinth
