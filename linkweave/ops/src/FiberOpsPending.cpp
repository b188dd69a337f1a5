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
void OnQueryFiberByPortIndex(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberByPortIndex"); }
void OnGetFiberNameByID(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberNameByID"); }
void OnGetFiberIDByUniqueID(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberIDByUniqueID"); }
void OnFilterFiber(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFilterFiber"); }
void OnGetAllFiberID(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetAllFiberID"); }
void OnGetSomeRangeFiber(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetSomeRangeFiber"); }
void OnGetFiberPort(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberPort"); }
void OnGetFiberOtherEnd(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberOtherEnd"); }
void OnGetFiberLstOtherEnd(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberLstOtherEnd"); }
void OnGetFilterFiberPort(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFilterFiberPort"); }
void OnGetFiberAttr(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberAttr"); }
void OnFiberRename(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnFiberRename"); }
void OnSaveFiberRename(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnSaveFiberRename"); }
void OnDelRenameTempFile(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnDelRenameTempFile"); }
void OnGetFiberAlarmInfo(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberAlarmInfo"); }
void OnQueryFiberByPort(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberByPort"); }
void OnQueryFiberBetweenNe(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnQueryFiberBetweenNe"); }
void OnGetVirtualFiberPort(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetVirtualFiberPort"); }
void OnNetFilterFiber(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnNetFilterFiber"); }
void OnGetOneInfoList(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetOneInfoList"); }
void OnGetFiberByPortIndex(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberByPortIndex"); }
void OnGetFiberInfoByID(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnGetFiberInfoByID"); }
void OnSyncFiberData(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnSyncFiberData"); }
void OnCreateFiberByInputLink(AsnType*, AsnType*, ZetoGnlTask*) { FiberCmdNotSupported("OnCreateFiberByInputLink"); }
