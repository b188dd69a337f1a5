// The two device-parameter commands: their receipt wrapper logs them and
// nothing else is done, so the response stays as its factory made it.
#include "FiberCmdHandlers.h"

void OnGetFiberParaFromDev(AsnType*, AsnType*, ZetoGnlTask*) {}
void OnSetFiberParaToDev(AsnType*, AsnType*, ZetoGnlTask*) {}
