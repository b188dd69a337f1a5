/*
 * Sends one command to a process type: to the single process with the given handle, or to the type
 * as a whole when the handle is 0 or everyProcess is set.
 */
#include "VUDOSendMsg.h"

#include <list>

#include "CAsnCmd.h"
#include "CProcID.h"

namespace VUDO_util {

int SendMsgToProc(ZetoTask* task, const AsnType& msg, unsigned long cmdCode, unsigned short procType,
                  unsigned short procHandle, unsigned char taskMgrId, int timeoutSec, bool everyProcess) {
  CAsnBcastCmd* cmd =
      everyProcess || procHandle == 0
          ? new CAsnBcastCmd(cmdCode, msg, procType, timeoutSec, taskMgrId)
          : new CAsnBcastCmd(cmdCode, msg, std::list<CProcID>{CProcID(procType, procHandle)}, timeoutSec, taskMgrId);
  const int rc = cmd->Send(task);
  cmd->Destroy();
  return rc;
}

}  // namespace VUDO_util
