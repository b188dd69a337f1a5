// Handlers of the NE-side commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"

void OnGetPortStatus(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetPortStatus"); }
void OnGetWaveLinkInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetWaveLinkInfo"); }
void OnScriptFiberImportBegin(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnScriptFiberImportBegin"); }
void OnScriptFiberImportEnd(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnScriptFiberImportEnd"); }
void OnFiberExportRun(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFiberExportRun"); }
void OnFiberExportCancel(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFiberExportCancel"); }
