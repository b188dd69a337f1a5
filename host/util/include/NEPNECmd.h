#pragma once
// A command to the NE manager that owns one NE (NEP::GetDevOwner, from the
// management centre), waited for. Header only: the users link the message
// transport (libasncmd).

#include <cstdint>

#include "CAsnCmd.h"
#include "NEP.h"

namespace NEP {

class CAsnNECmd {
 public:
  // Sends `req` to the NE's owner and decodes the answer into `rsp`: 0, the
  // owner lookup's NEP_ERR_* code, or the exchange's ZETO_ERR_* code.
  static int Exec(uint64_t neId, unsigned long cmdCode, const AsnType& req, AsnType& rsp, int timeoutSec,
                  unsigned char taskMgrId = 0) {
    CProcID owner;
    const int rc = GetDevOwner(owner, neId);
    if (rc != 0) return rc;
    if (owner.GetProcType() == 0) return static_cast<int>(NEP_ERR_NOT_FOUND);
    return CAsnPhyCmd::Exec(cmdCode, req, rsp, owner, timeoutSec, taskMgrId, 0);
  }
};

}  // namespace NEP
