// Handlers of the fibre operations commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"

void OnCreateFiberPipe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnCreateFiberPipe"); }
void OnModifyFiberPipe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnModifyFiberPipe"); }
void OnDeleteFiberPipe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnDeleteFiberPipe"); }
void OnFilterFiberPipe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFilterFiberPipe"); }
void OnGetFiberPipe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberPipe"); }
void OnAddOrRemoveFiber(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnAddOrRemoveFiber"); }
void OnGetAllDuckInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetAllDuckInfo"); }
void OnCreateFiberByInputLink(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnCreateFiberByInputLink"); }
void OnFiberExportQuery(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFiberExportQuery"); }
