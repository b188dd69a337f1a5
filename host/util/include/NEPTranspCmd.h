#pragma once
// A command to a server process of a given process number: the one that
// manages an NE, or, for NE id 0, the process of that number itself. Header
// only: the users link the message transport (libasncmd) and libvudoutil.

#include <cstdint>

#include "CAsnCmd.h"
#include "NEP.h"

namespace NEP {

class CAsnTranspPhyCmd : public CAsnPhyCmd {
 public:
  CAsnTranspPhyCmd(unsigned long cmdCode, const AsnType& req, uint64_t neId, uint16_t procId, int timeoutSec,
                   unsigned char taskMgrId = 0)
      : CAsnPhyCmd(cmdCode, req, CProcID(procId, 0), timeoutSec, taskMgrId), m_neId(neId), m_procId(procId) {}

  // The NE's process is looked up first: its NEP_ERR_* or centre code when
  // the lookup fails, else the send's code. A failed lookup is also what
  // Receive then reports, as for a failed send.
  int Send(ZetoTask* task) override {
    if (m_neId != 0) {
      CProcID addr;
      const int rc = GetEMProcAddr(addr, m_neId, m_procId);
      if (rc != 0) {
        m_bSent = true;
        m_nSendError = rc;
        return rc;
      }
      m_target = addr;
    }
    return CAsnPhyCmd::Send(task);
  }

 private:
  uint64_t m_neId;
  uint16_t m_procId;
};

}  // namespace NEP
