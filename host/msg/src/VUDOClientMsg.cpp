/*
 * Wraps a message in a broadcast command and returns the result of sending it.
 */
#include "VUDOClientMsg.h"

#include "CAsnCmd.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"

namespace VUDO_util {

int SendClientBCMsg(unsigned long cmdCode, const AsnType* msg, unsigned short target) {
  // Null is reported first, even before the manager is ready.
  if (msg == nullptr) return ZETO_ERR_NULL_MSG;
  if (!ZetoAppMgr::IsReady()) return ZETO_ERR_NOT_INIT;
  CAsnBcastCmd cmd(cmdCode, msg, target, 5, 0);
  return cmd.Send(nullptr);
}

}  // namespace VUDO_util
