// Handlers of the northbound commands that this build registers but does not
// serve yet: each answers ZETO_ERR_NOT_SUPPORTED (never a success). A handler
// leaves this file when its implementation arrives.

#include "FiberCmdHandlers.h"
#include "FiberCmdPending.h"

// The request, answer and task arguments stay unnamed because no stub reads or fills them; the
// handler's own name is the one thing passed on. The name is a hand-written string, so a stub
// added by copying needs it changed in both places. When a real implementation is added elsewhere,
// its stub has to go in the same change, because two definitions of one non-inline function cannot
// be linked into one program.
void OnGetPortIpSupport(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetPortIpSupport"); }
void OnSchedulePortIpAllot(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnSchedulePortIpAllot"); }
void OnApplicatePortIp(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnApplicatePortIp"); }
void OnReleasePreAllotIp(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnReleasePreAllotIp"); }
void OnGetAllFiberInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetAllFiberInfo"); }
void OnGetFiberbyUniqueID(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberbyUniqueID"); }
void OnGetAllFiberForMML(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetAllFiberForMML"); }
void OnCorbaGetFiberIDByNE(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnCorbaGetFiberIDByNE"); }
void OnGetFiberForNE(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberForNE"); }
void OnGetFiberIDList(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberIDList"); }
void OnCorbaGetPortUseState(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnCorbaGetPortUseState"); }
void OnCorbaSetFiberInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnCorbaSetFiberInfo"); }
void OnQifCreateFibers(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQifCreateFibers"); }
void OnQifNMCreateFibers(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQifNMCreateFibers"); }
void OnQifDeleteFibers(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQifDeleteFibers"); }
void OnGetFiberByAZ(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberByAZ"); }
void OnGetFiberCountForNE(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberCountForNE"); }
void OnQifGetFiberAByZ(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQifGetFiberAByZ"); }
void OnAllotPortIpAddress(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnAllotPortIpAddress"); }

#include "FiberDebug.h"
#include "FiberStartupFuncs.h"
#include "ZetoErrorCode.h"

// Unlike the handlers above, this start-up step returns its code straight to the caller instead of
// going through FiberCmdNotSupported. It loads nothing, so a caller must not take the id map as
// filled after it; the error code and the trace line are its whole effect.
int LoadMapFiberID2FiberUUID() {
  FiberTrace(1, "[LoadMapFiberID2FiberUUID] not supported by this build");
  return ZETO_ERR_NOT_SUPPORTED;
}
