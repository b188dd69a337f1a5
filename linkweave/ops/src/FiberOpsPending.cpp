// Handlers of the fibre operations commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"

void OnFiberExportQuery(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFiberExportQuery"); }
