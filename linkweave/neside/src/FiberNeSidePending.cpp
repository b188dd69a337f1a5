// Handlers of the NE-side commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"

void OnQueryFiberInfoFromNe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberInfoFromNe"); }
void OnQueryFiberInfoFromNeAll(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberInfoFromNeAll"); }
void OnSetFiberPara(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnSetFiberPara"); }
