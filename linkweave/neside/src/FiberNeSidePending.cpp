// Handlers of the NE-side commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"

void OnGetPortStatus(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetPortStatus"); }
void OnGetWaveLinkInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetWaveLinkInfo"); }
void OnQueryFiberInfoFromNe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberInfoFromNe"); }
void OnQueryFiberInfoFromNeAll(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberInfoFromNeAll"); }
void OnSetFiberPara(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnSetFiberPara"); }
void OnGetOptiPowerSupport(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetOptiPowerSupport"); }
void OnGetOptiPowerName(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetOptiPowerName"); }
void OnGetOptiPowerDisplayInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetOptiPowerDisplayInfo"); }
void OnGetStdPowFromNemgr(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetStdPowFromNemgr"); }
void OnGetStdPowDisplay(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetStdPowDisplay"); }
void OnSetStdPow(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnSetStdPow"); }
