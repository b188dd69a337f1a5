/*
 * Declares free functions that share one signature, so a single function-pointer type can hold any
 * of them and a dispatcher can call them without knowing the concrete request type. They return
 * nothing, so a result has to travel through the response, the task or a side effect. The number
 * behind each declaration is only a comment: the compiler does not compare it with the command
 * table, so both have to be changed together. The groups do not follow number ranges, and related
 * commands can stand in different groups, so search by number as well as by name.
 */
#pragma once
// The command handlers of the fibre module, as the command table registers
// them. Each takes the decoded request, the response to fill (null for a
// command without response) and the task that runs it.

class AsnType;
// Forward declarations are enough because the handlers take pointers only; a source that reads a
// request or calls the task has to include the full class definition itself.
class ZetoGnlTask;
class ZetoTaskMgr;

// Fibre service core.
void OnGetFiberParaFromDev(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 11537120
void OnSetFiberParaToDev(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 11537322
void OnSetDefaultLinkStyle(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 11535409
// The name has no On prefix, so a search for handlers by that prefix misses it, as it misses
// HandleLockObjReq and the two names that begin with QCmd_ and QCMD_.
void SetLineStyleBatchs(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11535407
void OnGetFiberLinkStyleData(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 11537610
// 24 is the whole command number, not the tail of a longer one like its neighbours'.
void OnDelLinkByTopo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 24

// Fibre operations.
void OnCreateFiberPipe(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11534902
void OnModifyFiberPipe(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11534903
void OnDeleteFiberPipe(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11534904
void OnFilterFiberPipe(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11534905
void OnGetFiberPipe(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 11534906
void OnAddOrRemovePipeFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 11534907
void OnGetAllDuckInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11534908
// The prefix is QCmd_ here but QCMD_ in QCMD_QueryFiberByPort; C++ names are case-sensitive, so
// definition and registration must keep each spelling.
void QCmd_GetPortFDNByFiberID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 11536212
void OnRefreshColorByFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11536197
void OnDownloadIntraNeFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 11536342
void OnDownloadInterNeFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 11536343
// Its number lies between those of two setters in the first group: SetLineStyleBatchs is 11535407,
// this getter 11535408 and OnSetDefaultLinkStyle 11535409.
void OnGetDefaultLinkStyle(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11535408
void OnForceDeleteFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11535413
// Easily confused with OnQueryFiberByPort (11534926) and OnGetFiberByPortIndex (11534952): these
// are three separate functions under three numbers, so a change to one does not reach the others.
void QCMD_QueryFiberByPort(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11536436
void OnGetFiberNameByID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11535434
void OnGetFiberIDByUniqueID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 11535514
// Two command numbers lead to this one function. The signature does not carry the number, so code
// that must tell 11534909 from 11534939 has to find the difference in the request or the task.
void OnCreateFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);             // 11534909, 11534939
// The lock manager refuses a delete lock (mode 4) on a fibre while any fibre root lock is held,
// the thread's own included. Code that holds root read (0x12) therefore has to release it before
// asking for mode 4, or it waits for itself.
void OnDeleteFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);             // 11534910
void OnFilterFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);             // 11534911
void OnChangeFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);             // 11534912
void OnGetAllFiberID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);           // 11534913
void OnGetSomeRangeFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11534898
void OnModifyFiberBatch(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11534897
// The jumper commands are split between groups: 11534914, 11534915 and 11534917 stand here, while
// 11534916, OnChangeJumper, stands with the northbound interfaces.
void OnCreateJumper(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 11534914
void OnDeleteJumper(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 11534915
void OnGetJumperByFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11534917
void OnGetFiberPort(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 11534919
void OnGetFiberOtherEnd(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11534862
void OnGetFiberLstOtherEnd(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11535562
void OnGetFilterFiberPort(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 11534923
void OnGetFiberAttr(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 11534924
// The rename commands take three consecutive numbers, 11534899 to 11534901, just below the pipe
// commands that start at 11534902.
void OnFiberRename(AsnType* req, AsnType* rsp, ZetoGnlTask* task);             // 11534899
void OnSaveFiberRename(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11534900
void OnDelRenameTempFile(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11534901
void OnGetFiberAlarmInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 2172355
void OnQueryFiberByPort(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11534926
void OnQueryFiberBetweenNe(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11534927
void OnCreateSingleFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11534928
void OnGetVirtualFiberPort(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11534929
void OnGetCreateFibersRes(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 11534940
void OnCreateFibersBatch(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11534941
void HandleLockObjReq(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 2621802
void OnNetFilterFiber(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 5658198
void OnGetOneInfoList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11534955
void OnGetFiberByPortIndex(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11534952
void OnGetFiberInfoByID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11534953
void OnSyncFiberData(AsnType* req, AsnType* rsp, ZetoGnlTask* task);           // 2172732
void OnCheckFiberCanDelete(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11537526
void OnCreateFiberByInputLink(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 11535585
// The other two export commands, OnFiberExportRun (11535065) and OnFiberExportCancel (11535066),
// are declared in the last group.
void OnFiberExportQuery(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11535067

// Northbound interfaces.
void OnGetPortIPSupport(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 11535559
void OnSchedulePortIPAllot(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 11535583
void OnApplicatePortIp(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 11535584
void OnReleasePreAllotIp(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11535591
void OnChangeJumper(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11534916
void OnGetAllFiberInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 2621499
// Differs from OnGetFiberIDByUniqueID (11535514) in name and number; note the lower-case "by",
// which a case-sensitive search for "ByUniqueID" does not find.
void OnGetFiberbyUniqueID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 2621481
void OnGetAllFiberForMML(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 2621482
void OnCorbaGetFiberIDByNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 2621544
void OnGetFiberForNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 2621525
void OnGetFiberIDList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 2621526
void OnCorbaGetPortUseState(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 2621543
void OnCorbaSetFiberInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 3276800
void OnQifCreateFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 2621583
// Separate from OnQifCreateFibers despite the similar name: that one pairs by number with
// OnQifDeleteFibers (2621583 and 2621584), while this one is 11537777.
void OnQifNMCreateFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11537777
void OnQifDeleteFibers(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 2621584
void OnGetFiberByAZ(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 2752554
void OnGetFiberCountForNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 2621853
void OnQifGetFiberAByZ(AsnType* req, AsnType* rsp, ZetoGnlTask* task);       // 2621831
// Its number comes directly before OnSchedulePortIPAllot (11535583) and OnApplicatePortIp
// (11535584), although it is declared at the end of the group.
void OnAllotPortIpAddress(AsnType* req, AsnType* rsp, ZetoGnlTask* task);    // 11535582

// NE-side services and import/export.
void OnGetPortStatus(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 11534860
void OnGetWaveLinkInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11536427
void OnQueryFiberInfoFromNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 11535453
void OnSetFiberParaToNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11535406
// One of three setters with nearly the same name: OnSetFiberParaToDev is 11537322,
// OnSetFiberParaToNE 11535406 and this one 11537091. Since their signatures are equal, registering
// the wrong one still compiles.
void OnSetFiberPara(AsnType* req, AsnType* rsp, ZetoGnlTask* task);             // 11537091
void OnScriptFiberImportBegin(AsnType* req, AsnType* rsp, ZetoGnlTask* task);   // 2179656
void OnScriptFiberImportEnd(AsnType* req, AsnType* rsp, ZetoGnlTask* task);     // 2179657
void OnCreateFiberOnNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11534930
void OnDeleteFiberOnNE(AsnType* req, AsnType* rsp, ZetoGnlTask* task);          // 11534931
void OnGetOptiPowerSupport(AsnType* req, AsnType* rsp, ZetoGnlTask* task);      // 11535556
void OnGetOptiPowerName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);         // 11535557
void OnGetOptiPowerDisplayInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);  // 11535558
// The digits in the name are not the end of the command number: 2106 goes with 2105606 and 2107
// with 2105607, while the setter OnSetStdPow has 2105605.
void OnGetStdPow2106(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 2105606
void OnGetStdPow2107(AsnType* req, AsnType* rsp, ZetoGnlTask* task);            // 2105607
void OnSetStdPow(AsnType* req, AsnType* rsp, ZetoGnlTask* task);                // 2105605
void OnFiberExportRun(AsnType* req, AsnType* rsp, ZetoGnlTask* task);           // 11535065
void OnFiberExportCancel(AsnType* req, AsnType* rsp, ZetoGnlTask* task);        // 11535066
