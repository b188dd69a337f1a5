// Handlers of the core commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"
#include "FiberDebug.h"
#include "ZetoErrorCode.h"

void OnDelLinkByTopo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnDelLinkByTopo"); }

// Start-up work of the core that needs the database layer and the topology
// agent.
#include "FiberStartupFuncs.h"

namespace {
int StartupNotSupported(const char* what) {
  FiberTrace(1, "[%s] not supported by this build", what);
  return ZETO_ERR_NOT_SUPPORTED;
}
}  // namespace

int SyncLinkWithTopoFiber() { return StartupNotSupported("SyncLinkWithTopoFiber"); }
