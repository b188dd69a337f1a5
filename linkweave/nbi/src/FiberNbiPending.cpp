// Handlers of the northbound commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"


#include "FiberDebug.h"
#include "FiberStartupFuncs.h"
#include "ZetoErrorCode.h"

int RegFiberNBIRest() {
  FiberTrace(1, "[RegFiberNBIRest] not supported by this build");
  return ZETO_ERR_NOT_SUPPORTED;
}

