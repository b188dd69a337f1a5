// The two device-parameter commands: both only log their receipt, so the
// response stays as its factory made it.
#include "FiberCmdHandlers.h"
#include "OnAsnCmdRecvLog.h"

void OnGetFiberParaFromDev(AsnType*, AsnType*, ZetoGnlTask*) { OnAsnCmdRecvLog(11537120); }
void OnSetFiberParaToDev(AsnType*, AsnType*, ZetoGnlTask*) { OnAsnCmdRecvLog(11537322); }
