// The fibre module's whole command surface: every command code it serves, with
// the factories of its request and response, the task manager that runs it and
// its handler, and the markers that list the served codes in the library's
// exports. Everything here is registered while the library loads, in this
// order: the two device-parameter commands, the command table, the commands
// registered one by one, the module object and its interface, and the three
// fibre-export commands.
//
// Commands registered one by one run a receipt wrapper first, which logs the
// code (OnAsnCmdRecvLog) and then calls the handler; table rows call their
// handler directly.

#include "FiberCmdTable.h"

#include <ace/Init_ACE.h>

#include "AsnFiberCreate.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberPipe.h"
#include "AsnFiberPortIp.h"
#include "AsnFiberPower.h"
#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "AsnInt.h"
#include "FiberCmdHandlers.h"
#include "LinkweaveModule.h"
#include "OnAsnCmdRecvLog.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnglobal.h"
#include "asntopo.h"
#include "qcommon.h"
#include "qinventoryfiber.h"
#include "qinventoryne.h"
#include "qinventoryport.h"
#include "qinvtolvarq4410.h"

namespace {

// Starts at 0. Serves as request and response of the two script import commands and as the
// response of the export cancel command; each call makes a new object, so request and response are
// never the same one.
AsnType* NewAsnInt() { return new AsnInt(0); }
// Response factory of 11537322. These four functions have the plain AsnType* signature that the
// registration takes and stand where the other commands name a Create function.
AsnType* NewQAsnFiberErrorCodeList() { return new qinventoryfiber::QAsnFiberErrorCodeList(); }
// Request factory of 11537610, whose response comes from the function below.
AsnType* NewQAsnIntList() { return new qcommon::QAsnIntList(); }
AsnType* NewQAsnFBDataList() { return new qcommon::QAsnFBDataList(); }

// OnGetFiberParaFromDev logs its own receipt and does nothing else.
void Recv11537120(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { OnGetFiberParaFromDev(req, rsp, task); }
// OnSetFiberParaToDev logs its own receipt and does nothing else.
void Recv11537322(AsnType* req, AsnType* rsp, ZetoGnlTask* task) { OnSetFiberParaToDev(req, rsp, task); }
// Pattern for the wrappers that follow. FIBER_OBJECT_CMD builds the name Recv plus code, so the
// function name must carry the exact decimal code or the registration does not compile. The number
// given to OnAsnCmdRecvLog is a separate literal that the compiler does not compare with the name;
// a copied wrapper with the old number would log the wrong command.
void Recv11534902(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534902);
  OnCreateFiberPipe(req, rsp, task);
}
void Recv11534903(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534903);
  OnModifyFiberPipe(req, rsp, task);
}
void Recv11534904(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534904);
  OnDeleteFiberPipe(req, rsp, task);
}
// The filter and the plain query below it produce the same response type from different requests,
// so their handlers cannot be exchanged even though the signatures match.
void Recv11534905(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534905);
  OnFilterFiberPipe(req, rsp, task);
}
void Recv11534906(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534906);
  OnGetFiberPipe(req, rsp, task);
}
void Recv11534907(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534907);
  OnAddOrRemoveFiber(req, rsp, task);
}
void Recv11534908(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534908);
  OnGetAllDuckInfo(req, rsp, task);
}
void Recv11534860(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534860);
  OnGetPortStatus(req, rsp, task);
}
// The log call comes before the handler's own caller check, so a request that is then refused
// still leaves a receipt.
void Recv11536212(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536212);
  QCmd_GetPortFDNByFiberID(req, rsp, task);
}
// Calls OnRefreshFiberColor, which is not the similarly named OnRefreshColorByFiber. This command
// has no response factory.
void Recv11536197(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536197);
  OnRefreshFiberColor(req, rsp, task);
}
// This command and 11536343 take the same request and response types. Only the code decides
// between the intra and inter-NE handlers, and exchanging the two calls would still compile.
void Recv11536342(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536342);
  OnDownloadFiberIntra(req, rsp, task);
}
void Recv11536343(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536343);
  OnDownloadFiberInterNE(req, rsp, task);
}
void Recv11535408(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535408);
  OnGetDefaultLinkStyle(req, rsp, task);
}
void Recv11535409(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535409);
  OnSetDefaultLinkStyle(req, rsp, task);
}
// Belongs with the two default-style commands above, but its request and response types are its
// own.
void Recv11535407(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535407);
  SetLineStyleBatchs(req, rsp, task);
}
// A second way to delete fibres, beside table row 11534910. Both take AsnDeleteFiberReq and answer
// with AsnErrInfoReturn, but they run different handlers, so a change to either message type
// touches both.
void Recv11535413(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535413);
  OnDeleteFiberByRight(req, rsp, task);
}
void Recv11536427(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536427);
  OnGetWaveLinkInfo(req, rsp, task);
}
// Not to be confused with OnQueryFiberByPort, which table row 11534926 runs on message types from
// another namespace.
void Recv11536436(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536436);
  OnQueryFiberByPortIndex(req, rsp, task);
}
void Recv11535434(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535434);
  OnGetFiberNameByID(req, rsp, task);
}
// Shares its message types with 11535406 below. The codes are not neighbours and the handler names
// differ only by the ending All, so check the pairing when editing: a mix-up would not be a
// compile error.
void Recv11535453(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535453);
  OnQueryFiberInfoFromNe(req, rsp, task);
}
void Recv11535406(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535406);
  OnQueryFiberInfoFromNeAll(req, rsp, task);
}
void Recv11537091(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537091);
  OnSetFiberPara(req, rsp, task);
}
void Recv11535514(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535514);
  OnGetFiberIDByUniqueID(req, rsp, task);
}
void Recv11537610(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537610);
  OnGetFiberLinkStyleData(req, rsp, task);
}
// Begin and end of a script import are two separate commands with equal signatures and AsnInt on
// both sides; only the code tells them apart.
void Recv2179656(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2179656);
  OnScriptFiberImportBegin(req, rsp, task);
}
void Recv2179657(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2179657);
  OnScriptFiberImportEnd(req, rsp, task);
}
// First of four port IP commands that have wrappers. The related OnAllotPortIpAddress, code
// 11535582, is a table row instead and so leaves no receipt from a wrapper.
void Recv11535559(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535559);
  OnGetPortIpSupport(req, rsp, task);
}
void Recv11535583(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535583);
  OnSchedulePortIpAllot(req, rsp, task);
}
void Recv11535584(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535584);
  OnApplicatePortIp(req, rsp, task);
}
void Recv11535591(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535591);
  OnReleasePreAllotIp(req, rsp, task);
}
// The three export wrappers follow the common pattern, but their registrations stand at the end of
// the block, after the module object.
void Recv11535065(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535065);
  OnFiberExportRun(req, rsp, task);
}
void Recv11535066(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535066);
  OnFiberExportCancel(req, rsp, task);
}
void Recv11535067(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535067);
  OnFiberExportQuery(req, rsp, task);
}

// The registration object of one command (a receipt wrapper, task manager 8).
#define FIBER_OBJECT_CMD(code, req, rsp) \
  CRegisterAsnCmd_WhenLoadModule g_reg##code(code, req, rsp, 8, &CreateFiberCmdTask, &Recv##code, false)

// Device parameters of fibres: receipt log only.
FIBER_OBJECT_CMD(11537120, &qinventoryfiber::QAsnGetFiberParaFromDevReq::Create,
                 &qinventoryfiber::QAsnGetFiberParaFromDevRsp::Create);                                      // 0xb00ae0
// Objects in one source file are initialised in the order of their definitions, so the position of
// these lines is what fixes the registration order. Moving one across g_tableRegistered or
// g_moduleRegistered changes when it is registered.
FIBER_OBJECT_CMD(11537322, &qinventoryfiber::QAsnSetFiberParaToDevReq::Create, &NewQAsnFiberErrorCodeList);  // 0xb00baa

// The command table, ended by an all-zero row; taken out again by Fini.
const bool g_tableRegistered = (ACE::init(), ZetoTaskCreator::Instance()->RegisterCmdTable(FiberCmdTable), true);

// The code must be written as a plain decimal number, because the macro pastes it into
// g_reg11534902 and Recv11534902; the hex form would look for a Recv0xb00236 that does not exist.
// The trailing comment gives the same value in hex: 0xb00000 is 11534336, and adding 0x236, which
// is 566, gives 11534902.
FIBER_OBJECT_CMD(11534902, &asnfiber::AsnCreateFiberPipeReq::Create,
                 &asnfiber::AsnCreateFiberPipeRsp::Create);  // 0xb00236
// Using one code twice with this macro fails to compile, because both lines would define the same
// variable. A clash with a row of FiberCmdTable is not caught that way, so look there too before
// taking a new code.
FIBER_OBJECT_CMD(11534903, &asnfiber::AsnModifFiberPipeReq::Create,
                 &asnfiber::AsnModifFiberPipeRsp::Create);  // 0xb00237
FIBER_OBJECT_CMD(11534904, &asnfiber::AsnDeleteFiberPipeReq::Create,
                 &asnfiber::AsnDeleteFiberPipeRsp::Create);  // 0xb00238
// Answers with AsnGetFiberPipeRsp, as the next command does; a change to that type affects both.
FIBER_OBJECT_CMD(11534905, &asnfiber::AsnFilterFiberPipeReq::Create,
                 &asnfiber::AsnGetFiberPipeRsp::Create);                                                   // 0xb00239
FIBER_OBJECT_CMD(11534906, &asnfiber::AsnGetFiberPipeReq::Create, &asnfiber::AsnGetFiberPipeRsp::Create);  // 0xb0023a
FIBER_OBJECT_CMD(11534907, &asnfiber::AsnAddOrRemoveFiberReq::Create,
                 &asnfiber::AsnAddOrRemoveFiberRsp::Create);  // 0xb0023b
// Takes its messages from qinventoryfiber, unlike the pipe commands around it, which use asnfiber.
FIBER_OBJECT_CMD(11534908, &qinventoryfiber::QAsnGetAllDuckInfoReq::Create,
                 &qinventoryfiber::QAsnGetAllDuckInfoRsp::Create);                                           // 0xb0023c
FIBER_OBJECT_CMD(11534860, &asnfiber::AsnGetPortStatusReq::Create, &asnfiber::AsnGetPortStatusRsp::Create);  // 0xb0020c
// QCmd_GetPortFDNByFiberID casts to exactly these two types. With another type here the
// dynamic_cast yields null and the handler returns without setting a result.
FIBER_OBJECT_CMD(11536212, &qinventoryfiber::QAsnQueryPortPairFromFiberReq::Create,
                 &qinventoryfiber::QAsnQueryPortPairFromFiberRsp::Create);  // 0xb00754
// Registered without a response factory, which the false in this command's GetFiberCmdInfo row
// mirrors. The request type is shared with table row 11534913.
FIBER_OBJECT_CMD(11536197, &asnfiber::AsnFiberInitReq::Create, nullptr);    // 0xb00745
// Same two factories as the next registration; the intra and inter-NE downloads differ only in
// code and handler.
FIBER_OBJECT_CMD(11536342, &qinventoryfiber::QAsnDownloadFiberReq::Create,
                 &qinventoryfiber::QAsnDownloadFiberRsp::Create);  // 0xb007d6
FIBER_OBJECT_CMD(11536343, &qinventoryfiber::QAsnDownloadFiberReq::Create,
                 &qinventoryfiber::QAsnDownloadFiberRsp::Create);  // 0xb007d7
FIBER_OBJECT_CMD(11535408, &asnfiber::AsnGetDefaultLinkStyleReq::Create,
                 &asnfiber::AsnGetDefaultLinkStyleRsp::Create);  // 0xb00430
FIBER_OBJECT_CMD(11535409, &asnfiber::AsnSetDefaultLinkStyleReq::Create,
                 &asnfiber::AsnSetDefaultLinkStyleRsp::Create);  // 0xb00431
FIBER_OBJECT_CMD(11535407, &asnfiber::AsnSetFiberLinkStyleReq::Create,
                 &asnfiber::AsnSetFiberLinkStyleRsp::Create);                                   // 0xb0042f
// AsnErrInfoReturn lives in the global namespace, hence the leading colons. It is a shared reply
// type, used here and by several other commands in place of a response of their own.
FIBER_OBJECT_CMD(11535413, &asnfiber::AsnDeleteFiberReq::Create, &::AsnErrInfoReturn::Create);  // 0xb00435
// Table row 2621525 uses the same request and response types with the handler OnGetFiberForNE, so
// changes to these messages have to suit both.
FIBER_OBJECT_CMD(11536427, &qinventoryfiber::QAsnQueryFiberForNEReq::Create,
                 &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create);  // 0xb0082b
// These are the qinventoryfiber types with a Q in their names. Table row 11534926 uses
// AsnQueryFiberByPortReq from asnfiber, a different type.
FIBER_OBJECT_CMD(11536436, &qinventoryfiber::QAsnQueryFiberByPortReq::Create,
                 &qinventoryfiber::QAsnQueryFiberByPortRsp::Create);  // 0xb00834
FIBER_OBJECT_CMD(11535434, &asnfiber::AsnGetFiberNameByIDReq::Create,
                 &asnfiber::AsnGetFiberNameByIDRsp::Create);  // 0xb0044a
// Request and response match those of 11535406, the next line, so the code alone selects the
// handler.
FIBER_OBJECT_CMD(11535453, &asnfiber::AsnQueryFiberInfoFromNeReq::Create,
                 &asnfiber::AsnQueryFiberInfoFromNeRsp::Create);  // 0xb0045d
FIBER_OBJECT_CMD(11535406, &asnfiber::AsnQueryFiberInfoFromNeReq::Create,
                 &asnfiber::AsnQueryFiberInfoFromNeRsp::Create);  // 0xb0042e
// The only command here whose messages come from qinvtolvarq4410.
FIBER_OBJECT_CMD(11537091, &qinvtolvarq4410::QAsnSetFiberParaReq::Create,
                 &qinvtolvarq4410::QAsnSetFiberParaRsp::Create);  // 0xb00ac3
FIBER_OBJECT_CMD(11535514, &asnfiber::AsnGetFiberIDByUniqueIDReq::Create,
                 &asnfiber::AsnGetFiberIDByUniqueIDRsp::Create);  // 0xb0049a
// Both sides are general containers, an integer list in and a data list out, made by the local
// factories near the top.
FIBER_OBJECT_CMD(11537610, &NewQAsnIntList, &NewQAsnFBDataList);  // 0xb00cca
// One factory serves both sides, but request and response are still separate objects. The code
// lies outside the 0xb0 range of its neighbours: 0x214248 is 2179656.
FIBER_OBJECT_CMD(2179656, &NewAsnInt, &NewAsnInt);                // 0x214248
FIBER_OBJECT_CMD(2179657, &NewAsnInt, &NewAsnInt);                // 0x214249
FIBER_OBJECT_CMD(11535559, &asnfiber::AsnGetPortIPDistributeReq::Create,
                 &asnfiber::AsnGetPortIPDistributeRsp::Create);  // 0xb004c7
// Scheduling, applying and releasing port addresses are separate commands with separate request
// types; the release further down has no response type of its own and answers with
// AsnErrInfoReturn.
FIBER_OBJECT_CMD(11535583, &asnfiber::AsnSchedulePortIPAllotReq::Create,
                 &asnfiber::AsnSchedulePortIPAllotRsp::Create);  // 0xb004df
FIBER_OBJECT_CMD(11535584, &asnfiber::AsnApplicatePortIpReq::Create,
                 &asnfiber::AsnApplicatePortIpRsp::Create);                                           // 0xb004e0
FIBER_OBJECT_CMD(11535591, &asnfiber::AsnReleasePreAllotIpReq::Create, &::AsnErrInfoReturn::Create);  // 0xb004e7

// The module object and its interface.
const bool g_moduleRegistered = (RegisterLinkweaveModule(), true);

// Fibre report export.
FIBER_OBJECT_CMD(11535065, &::AsnZETOScheduleRunReq::Create, &::AsnZETOScheduleRunRsq::Create);      // 0xb002d9
// The cancel reply is a bare AsnInt that starts at 0, while run and query have their own schedule
// response types.
FIBER_OBJECT_CMD(11535066, &::AsnZETOScheduleCancelReq::Create, &NewAsnInt);                         // 0xb002da
FIBER_OBJECT_CMD(11535067, &::AsnZETOScheduleQueryReq::Create, &::AsnZETOScheduleQueryRsp::Create);  // 0xb002db

}  // namespace

// Task factory of the commands registered one by one; the rows of FiberCmdTable use
// CreateZetoGnlTask instead. The new task is handed to the caller, and nothing here keeps a
// pointer to it.
ZetoGnlTask* CreateFiberCmdTask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "ZetoGnlTask"); }

// Each row gives task manager, code, task factory, request factory, response factory, a 0 and the
// handler. The last row must stay all zero and last, since it marks the end. The extern is needed
// because a namespace-scope const is otherwise private to its source file. Rows hold only
// constants and function addresses, so they can be in place before g_tableRegistered, higher up,
// passes the table on; avoid values computed at run time. 11534909 and 11534939 share
// OnCreateFiber, but only the second has a response factory. 11537777 alone runs under manager
// 246.
extern const CmdTableEntry FiberCmdTable[] = {
    {8, 11534909, &CreateZetoGnlTask, &asnfiber::AsnCreateFibersReq::Create, nullptr, 0, &OnCreateFiber},  // 0xb0023d
    {8, 11534939, &CreateZetoGnlTask, &asnfiber::AsnCreateFibersReq::Create, &asnfiber::AsnCreateFibersRsp::Create, 0,
     &OnCreateFiber},  // 0xb0025b
    {8, 11534910, &CreateZetoGnlTask, &asnfiber::AsnDeleteFiberReq::Create, &::AsnErrInfoReturn::Create, 0,
     &OnDeleteFiberOptimize},  // 0xb0023e
    {8, 11534911, &CreateZetoGnlTask, &asnfiber::AsnFilterFiberReq::Create, &asnfiber::AsnFilterFiberRsp::Create, 0,
     &OnFilterFiber},  // 0xb0023f
    {8, 11534912, &CreateZetoGnlTask, &asnfiber::AsnChangeFiberReq::Create, &asnfiber::AsnChangeFiberRspEx::Create, 0,
     &OnChangeFiber},  // 0xb00240
    {8, 11534913, &CreateZetoGnlTask, &asnfiber::AsnFiberInitReq::Create, &asnfiber::AsnFiberInitRsp::Create, 0,
     &OnGetAllFiberID},  // 0xb00241
    {8, 11534898, &CreateZetoGnlTask, &asnfiber::AsnQuerySomeRangeFiberlistReq::Create,
     &asnfiber::AsnQuerySomeRangeFiberlistRsp::Create, 0, &OnGetSomeRangeFiber},  // 0xb00232
    {8, 11534897, &CreateZetoGnlTask, &asnfiber::AsnModifyFiberReq::Create, &::AsnErrInfoReturn::Create, 0,
     &OnModifyFiberBatch},  // 0xb00231
    {8, 11534914, &CreateZetoGnlTask, &asnfiber::AsnCreateJumperReq::Create, &asnfiber::AsnCreateJumperRsp::Create, 0,
     &OnCreateJumper},  // 0xb00242
    {8, 11534915, &CreateZetoGnlTask, &asnfiber::AsnDeleteJumperReq::Create, &::AsnSingleReturn::Create, 0,
     &OnDeleteJumper},  // 0xb00243
    {8, 11534916, &CreateZetoGnlTask, &asnfiber::AsnChangeJumperReq::Create, &::AsnSingleReturn::Create, 0,
     &OnChangeJumper},  // 0xb00244
    {8, 11534917, &CreateZetoGnlTask, &asnfiber::AsnJumperInFiberReq::Create, &asnfiber::AsnJumperInFiberRsp::Create, 0,
     &OnGetJumperByFiber},  // 0xb00245
    {8, 11534919, &CreateZetoGnlTask, &asnfiber::AsnGetBoardFromNeListReq::Create,
     &asnfiber::AsnGetFiberPortFromNeRsp::Create, 0, &OnGetFiberPort},  // 0xb00247
    {8, 11534862, &CreateZetoGnlTask, &asnfiber::AsnQueryAnotherEndPortReq::Create,
     &asnfiber::AsnQueryAnotherEndPortRsp::Create, 0, &OnGetFiberOtherEnd},  // 0xb0020e
    {8, 11535562, &CreateZetoGnlTask, &asnfiber::AsnQueryAnotherEndPortLstReq::Create,
     &asnfiber::AsnQueryAnotherEndPortLstRsp::Create, 0, &OnGetFiberLstOtherEnd},  // 0xb004ca
    {8, 11534923, &CreateZetoGnlTask, &asnfiber::AsnGetFiberPortFromNeReq::Create,
     &asnfiber::AsnGetFiberPortFromNeRsp::Create, 0, &OnGetFilterFiberPort},  // 0xb0024b
    {8, 11534924, &CreateZetoGnlTask, &asnfiber::AsnGetFiberAttrReq::Create, &asnfiber::AsnGetFiberAttrRsp::Create, 0,
     &OnGetFiberAttr},  // 0xb0024c
    {8, 11534899, &CreateZetoGnlTask, &asnfiber::AsnRenameFiberBatchReq::Create,
     &asnfiber::AsnRenameFiberBatchRsp::Create, 0, &OnFiberRename},  // 0xb00233
    {8, 11534900, &CreateZetoGnlTask, &asnfiber::AsnSaveFiberRenameReq::Create, &::AsnSingleReturn::Create, 0,
     &OnSaveFiberRename},                                                                        // 0xb00234
    {8, 11534901, &CreateZetoGnlTask, &::AsnNullReq::Create, nullptr, 0, &OnDelRenameTempFile},  // 0xb00235
    {8, 2172355, &CreateZetoGnlTask, &asnfiber::AsnGetFiberAttrReq::Create, nullptr, 0,
     &OnGetFiberAlarmInfo},  // 0x2125c3
    {8, 11534926, &CreateZetoGnlTask, &asnfiber::AsnQueryFiberByPortReq::Create,
     &asnfiber::AsnQueryFiberByPortRsp::Create, 0, &OnQueryFiberByPort},  // 0xb0024e
    {8, 11534927, &CreateZetoGnlTask, &asnfiber::AsnSpecFiberInfoReq::Create, &asnfiber::AsnSpecFiberInfoRsp::Create, 0,
     &OnQueryFiberBetweenNe},  // 0xb0024f
    {8, 11534928, &CreateZetoGnlTask, &asnfiber::AsnCreateFiberReq::Create, &asnfiber::AsnCreateFiberRsp::Create, 0,
     &OnCreateSingleFiber},  // 0xb00250
    {8, 11534929, &CreateZetoGnlTask, &asnfiber::AsnGetBoardFromNeListReq::Create,
     &asnfiber::AsnGetFiberPortFromNeRsp::Create, 0, &OnGetVirtualFiberPort},  // 0xb00251
    {8, 11534930, &CreateZetoGnlTask, &asnfiber::AsnCreateFiberOnNEReq::Create,
     &asnfiber::AsnCreateFiberOnNERsp::Create, 0, &OnCreateFiberOnNE},  // 0xb00252
    {8, 11534931, &CreateZetoGnlTask, &asnfiber::AsnDeleteFiberOnNEReq::Create,
     &asnfiber::AsnDeleteFiberOnNERsp::Create, 0, &OnDeleteFiberOnNE},  // 0xb00253
    {8, 2621499, &CreateZetoGnlTask, &qinventoryfiber::AsnNetGetAllFiberInfoReq::Create,
     &qinventoryfiber::AsnNetGetAllFiberInfoRsp::Create, 0, &OnGetAllFiberInfo},  // 0x28003b
    {8, 2621481, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberLinkInfoReq::Create,
     &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create, 0, &OnGetFiberbyUniqueID},  // 0x280029
    {8, 2621482, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberLinkInfoReq::Create,
     &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create, 0, &OnGetAllFiberForMML},  // 0x28002a
    {8, 2621544, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberIDReq::Create,
     &qinventoryfiber::QAsnGetFiberIDRsp::Create, 0, &OnCorbaGetFiberIDByNE},  // 0x280068
    {8, 2621525, &CreateZetoGnlTask, &qinventoryfiber::QAsnQueryFiberForNEReq::Create,
     &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create, 0, &OnGetFiberForNE},  // 0x280055
    {8, 2621526, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberIDListReq::Create,
     &qinventoryfiber::QAsnGetFiberIDListRsp::Create, 0, &OnGetFiberIDList},  // 0x280056
    {8, 2621543, &CreateZetoGnlTask, &qinventoryport::QAsnGetPortUseStateReq::Create,
     &qinventoryport::QAsnGetPortUseStateRsp::Create, 0, &OnCorbaGetPortUseState},  // 0x280067
    {8, 3276800, &CreateZetoGnlTask, &qinventoryfiber::QAsnSetFiberInfoReq::Create, &qcommon::QAsnSingleReturn::Create,
     0, &OnCorbaSetFiberInfo},  // 0x320000
    {8, 2621583, &CreateZetoGnlTask, &qinventoryfiber::QAsnCreateFibersReq::Create, &qcommon::QAsnErrInfoReturn::Create,
     0, &OnQifCreateFibers},  // 0x28008f
    {246, 11537777, &CreateZetoGnlTask, &qinventoryfiber::QAsnCreateFibersReq::Create,
     &qinventoryfiber::QAsnNMCreateFibersRsp::Create, 0, &OnQifNMCreateFibers},  // 0xb00d71
    {8, 2621584, &CreateZetoGnlTask, &qinventoryfiber::QAsnCreateFibersReq::Create, &qcommon::QAsnErrInfoReturn::Create,
     0, &OnQifDeleteFibers},  // 0x280090
    {8, 2752554, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberInfoReq::Create,
     &qinventoryfiber::QAsnGetFiberInfoRsp::Create, 0, &OnGetFiberByAZ},  // 0x2a002a
    {8, 11534940, &CreateZetoGnlTask, &asnfiber::AsnGetCreateFiberBatchResReq::Create,
     &asnfiber::AsnGetCreateFiberBatchResRsp::Create, 0, &OnGetCreateFibersRes},  // 0xb0025c
    {8, 11534941, &CreateZetoGnlTask, &asnfiber::AsnCreateFiberBatchReq::Create,
     &asnfiber::AsnCreateFiberBatchRsp::Create, 0, &OnCreateFibersBatch},  // 0xb0025d
    {8, 2621802, &CreateZetoGnlTask, &qinventoryne::QAsnLockObjReq::Create, &qinventoryne::QAsnLockObjRsp::Create, 0,
     &OnLockObj},  // 0x28016a
    {8, 2621853, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberStatisticReq::Create,
     &qinventoryfiber::QAsnGetFiberStatisticRsp::Create, 0, &OnGetFiberCountForNE},  // 0x28019d
    {8, 2621831, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberOppositeReq::Create,
     &qinventoryfiber::QAsnGetFiberOppositeRsp::Create, 0, &OnQifGetFiberAByZ},  // 0x280187
    {8, 5658198, &CreateZetoGnlTask, &qinventoryfiber::QAsnQueryFiberReq::Create,
     &qinventoryfiber::QAsnGetFiberInfoRsp::Create, 0, &OnNetFilterFiber},  // 0x565656
    {8, 11534955, &CreateZetoGnlTask, &asnfiber::AsnGetOneInfoListReq::Create, &asnfiber::AsnGetOneInfoListRsp::Create,
     0, &OnGetOneInfoList},  // 0xb0026b
    {8, 11534952, &CreateZetoGnlTask, &asnfiber::AsnGetFiberByPortIndexReq::Create,
     &asnfiber::AsnGetFiberByPortIndexRsp::Create, 0, &OnGetFiberByPortIndex},  // 0xb00268
    {8, 11534953, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberInfoByIDReq::Create,
     &qinventoryfiber::QAsnGetFiberInfoByIDRsp::Create, 0, &OnGetFiberInfoByID},  // 0xb00269
    {8, 24, &CreateZetoGnlTask, &::AsnMapIfDelLinkReq::Create, &::AsnTopoRespMsg::Create, 0, &OnDelLinkByTopo},  // 0x18
    {8, 2172732, &CreateZetoGnlTask, &qinventoryfiber::QAsnSyncFiberDataReq::Create,
     &qinventoryfiber::QAsnSyncFiberDataRsp::Create, 0, &OnSyncFiberData},  // 0x21273c
    {8, 11537526, &CreateZetoGnlTask, &qinventoryfiber::QAsnGetFiberIDListReq::Create,
     &qinventoryfiber::QAsnGetFiberIDListRsp::Create, 0, &OnCheckFiberCanDelete},  // 0xb00c76
    {8, 11535556, &CreateZetoGnlTask, &asnfiber::AsnGetOptiPowerSupportReq::Create,
     &asnfiber::AsnGetOptiPowerSupportRsp::Create, 0, &OnGetOptiPowerSupport},  // 0xb004c4
    {8, 11535557, &CreateZetoGnlTask, &asnfiber::AsnGetOptiPowerNameReq::Create,
     &asnfiber::AsnGetOptiPowerNameRsp::Create, 0, &OnGetOptiPowerName},  // 0xb004c5
    {8, 11535558, &CreateZetoGnlTask, &asnfiber::AsnGetOptiPowerDisplayInfoReq::Create,
     &asnfiber::AsnGetOptiPowerDisplayInfoRsp::Create, 0, &OnGetOptiPowerDisplayInfo},  // 0xb004c6
    {8, 2105606, &CreateZetoGnlTask, &asnfiber::AsnGetStdPowReq::Create, &asnfiber::AsnGetStdPowNewRsp::Create, 0,
     &OnGetStdPowFromNemgr},  // 0x202106
    {8, 2105607, &CreateZetoGnlTask, &asnfiber::AsnGetStdPowReq::Create, &asnfiber::AsnGetStdPowNewRsp::Create, 0,
     &OnGetStdPowDisplay},  // 0x202107
    {8, 2105605, &CreateZetoGnlTask, &asnfiber::AsnGetStdPowReq::Create, &asnfiber::AsnGetStdPowNewRsp::Create, 0,
     &OnSetStdPow},  // 0x202105
    {8, 11535582, &CreateZetoGnlTask, &asnfiber::AsnAllotPortIpAddressReq::Create,
     &asnfiber::AsnAllotPortIpAddressRsp::Create, 0, &OnAllotPortIpAddress},  // 0xb004de
    {8, 11535585, &CreateZetoGnlTask, &qinventoryfiber::QAsnCreateFibersReq::Create,
     &qinventoryfiber::QAsnCreateFibersByInputLinkRsp::Create, 0, &OnCreateFiberByInputLink},  // 0xb004e1
    {0, 0, nullptr, nullptr, nullptr, 0, nullptr},
};

// Describes the served commands as data. The list is written by hand and is not derived from the
// registrations, so adding, removing or changing a command means editing its row here as well. The
// array is static: the pointer stays valid after the return, and the caller must not free it.
const FiberCmdInfo* GetFiberCmdInfo(size_t* count) {
  // Columns are code, task manager, whether the command is registered one by one, whether it has a
  // response factory, marker name or null, and handler name. Row {11536197, 8, true, false, ...}
  // is thus registered by macro and has no response. The order is not the registration order: the
  // device-parameter and other single commands come first, then the table rows, then the three
  // exports.
  static const FiberCmdInfo kInfo[] = {
      {11537120, 8, true, true, "cmdcode___11537120", "OnGetFiberParaFromDev"},
      {11537322, 8, true, true, "cmdcode___11537322", "OnSetFiberParaToDev"},
      {11534902, 8, true, true, "cmdcode___11534902", "OnCreateFiberPipe"},
      {11534903, 8, true, true, "cmdcode___11534903", "OnModifyFiberPipe"},
      {11534904, 8, true, true, "cmdcode___11534904", "OnDeleteFiberPipe"},
      {11534905, 8, true, true, "cmdcode___11534905", "OnFilterFiberPipe"},
      {11534906, 8, true, true, "cmdcode___11534906", "OnGetFiberPipe"},
      {11534907, 8, true, true, "cmdcode___11534907", "OnAddOrRemoveFiber"},
      {11534908, 8, true, true, "cmdcode___11534908", "OnGetAllDuckInfo"},
      {11534860, 8, true, true, "cmdcode___11534860", "OnGetPortStatus"},
      {11536212, 8, true, true, "cmdcode___11536212", "QCmd_GetPortFDNByFiberID"},
      {11536197, 8, true, false, "cmdcode___11536197", "OnRefreshFiberColor"},
      {11536342, 8, true, true, "cmdcode___11536342", "OnDownloadFiberIntra"},
      {11536343, 8, true, true, "cmdcode___11536343", "OnDownloadFiberInterNE"},
      {11535408, 8, true, true, "cmdcode___11535408", "OnGetDefaultLinkStyle"},
      {11535409, 8, true, true, "cmdcode___11535409", "OnSetDefaultLinkStyle"},
      {11535407, 8, true, true, "cmdcode___11535407", "SetLineStyleBatchs"},
      {11535413, 8, true, true, "cmdcode___11535413", "OnDeleteFiberByRight"},
      {11536427, 8, true, true, "cmdcode___11536427", "OnGetWaveLinkInfo"},
      {11536436, 8, true, true, "cmdcode___11536436", "OnQueryFiberByPortIndex"},
      {11535434, 8, true, true, "cmdcode___11535434", "OnGetFiberNameByID"},
      {11535453, 8, true, true, "cmdcode___11535453", "OnQueryFiberInfoFromNe"},
      {11535406, 8, true, true, "cmdcode___11535406", "OnQueryFiberInfoFromNeAll"},
      {11537091, 8, true, true, "cmdcode___11537091", "OnSetFiberPara"},
      {11535514, 8, true, true, "cmdcode___11535514", "OnGetFiberIDByUniqueID"},
      {11537610, 8, true, true, "cmdcode___11537610", "OnGetFiberLinkStyleData"},
      {2179656, 8, true, true, "cmdcode___2179656", "OnScriptFiberImportBegin"},
      {2179657, 8, true, true, "cmdcode___2179657", "OnScriptFiberImportEnd"},
      {11535559, 8, true, true, "cmdcode___11535559", "OnGetPortIpSupport"},
      {11535583, 8, true, true, "cmdcode___11535583", "OnSchedulePortIpAllot"},
      {11535584, 8, true, true, "cmdcode___11535584", "OnApplicatePortIp"},
      {11535591, 8, true, true, "cmdcode___11535591", "OnReleasePreAllotIp"},
      {11534909, 8, false, false, nullptr, "OnCreateFiber"},
      {11534939, 8, false, true, nullptr, "OnCreateFiber"},
      {11534910, 8, false, true, nullptr, "OnDeleteFiberOptimize"},
      {11534911, 8, false, true, nullptr, "OnFilterFiber"},
      {11534912, 8, false, true, nullptr, "OnChangeFiber"},
      {11534913, 8, false, true, nullptr, "OnGetAllFiberID"},
      {11534898, 8, false, true, nullptr, "OnGetSomeRangeFiber"},
      {11534897, 8, false, true, nullptr, "OnModifyFiberBatch"},
      {11534914, 8, false, true, nullptr, "OnCreateJumper"},
      {11534915, 8, false, true, nullptr, "OnDeleteJumper"},
      {11534916, 8, false, true, nullptr, "OnChangeJumper"},
      {11534917, 8, false, true, nullptr, "OnGetJumperByFiber"},
      {11534919, 8, false, true, nullptr, "OnGetFiberPort"},
      {11534862, 8, false, true, nullptr, "OnGetFiberOtherEnd"},
      {11535562, 8, false, true, nullptr, "OnGetFiberLstOtherEnd"},
      {11534923, 8, false, true, nullptr, "OnGetFilterFiberPort"},
      {11534924, 8, false, true, nullptr, "OnGetFiberAttr"},
      {11534899, 8, false, true, nullptr, "OnFiberRename"},
      {11534900, 8, false, true, nullptr, "OnSaveFiberRename"},
      {11534901, 8, false, false, nullptr, "OnDelRenameTempFile"},
      {2172355, 8, false, false, nullptr, "OnGetFiberAlarmInfo"},
      {11534926, 8, false, true, "cmdcode___11534926", "OnQueryFiberByPort"},
      {11534927, 8, false, true, "cmdcode___11534927", "OnQueryFiberBetweenNe"},
      {11534928, 8, false, true, nullptr, "OnCreateSingleFiber"},
      {11534929, 8, false, true, nullptr, "OnGetVirtualFiberPort"},
      {11534930, 8, false, true, "cmdcode___11534930", "OnCreateFiberOnNE"},
      {11534931, 8, false, true, "cmdcode___11534931", "OnDeleteFiberOnNE"},
      {2621499, 8, false, true, "cmdcode___2621499", "OnGetAllFiberInfo"},
      {2621481, 8, false, true, "cmdcode___2621481", "OnGetFiberbyUniqueID"},
      {2621482, 8, false, true, "cmdcode___2621482", "OnGetAllFiberForMML"},
      {2621544, 8, false, true, "cmdcode___2621544", "OnCorbaGetFiberIDByNE"},
      {2621525, 8, false, true, "cmdcode___2621525", "OnGetFiberForNE"},
      {2621526, 8, false, true, "cmdcode___2621526", "OnGetFiberIDList"},
      {2621543, 8, false, true, "cmdcode___2621543", "OnCorbaGetPortUseState"},
      {3276800, 8, false, true, "cmdcode___3276800", "OnCorbaSetFiberInfo"},
      {2621583, 8, false, true, "cmdcode___2621583", "OnQifCreateFibers"},
      {11537777, 246, false, true, nullptr, "OnQifNMCreateFibers"},
      {2621584, 8, false, true, "cmdcode___2621584", "OnQifDeleteFibers"},
      {2752554, 8, false, true, "cmdcode___2752554", "OnGetFiberByAZ"},
      {11534940, 8, false, true, nullptr, "OnGetCreateFibersRes"},
      {11534941, 8, false, true, nullptr, "OnCreateFibersBatch"},
      {2621802, 8, false, true, "cmdcode___2621802", "OnLockObj"},
      {2621853, 8, false, true, "cmdcode___2621853", "OnGetFiberCountForNE"},
      {2621831, 8, false, true, "cmdcode___2621831", "OnQifGetFiberAByZ"},
      {5658198, 8, false, true, nullptr, "OnNetFilterFiber"},
      {11534955, 8, false, true, nullptr, "OnGetOneInfoList"},
      {11534952, 8, false, true, nullptr, "OnGetFiberByPortIndex"},
      {11534953, 8, false, true, nullptr, "OnGetFiberInfoByID"},
      {24, 8, false, true, nullptr, "OnDelLinkByTopo"},
      {2172732, 8, false, true, nullptr, "OnSyncFiberData"},
      {11537526, 8, false, true, "cmdcode___11537526", "OnCheckFiberCanDelete"},
      {11535556, 8, false, true, nullptr, "OnGetOptiPowerSupport"},
      {11535557, 8, false, true, nullptr, "OnGetOptiPowerName"},
      {11535558, 8, false, true, nullptr, "OnGetOptiPowerDisplayInfo"},
      {2105606, 8, false, true, nullptr, "OnGetStdPowFromNemgr"},
      {2105607, 8, false, true, nullptr, "OnGetStdPowDisplay"},
      {2105605, 8, false, true, nullptr, "OnSetStdPow"},
      {11535582, 8, false, true, nullptr, "OnAllotPortIpAddress"},
      {11535585, 8, false, true, nullptr, "OnCreateFiberByInputLink"},
      {11535065, 8, true, true, "cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_RUN", "OnFiberExportRun"},
      {11535066, 8, true, true, "cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_CANCEL", "OnFiberExportCancel"},
      {11535067, 8, true, true, "cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_QUERY", "OnFiberExportQuery"},
  };
  // The count is optional, so null is accepted. It follows from the array size: 35 single commands
  // and 59 table rows give 94. The all-zero end row of FiberCmdTable has no counterpart here, so
  // callers must use the count and not look for a terminator.
  if (count != nullptr) *count = sizeof(kInfo) / sizeof(kInfo[0]);
  return kInfo;
}

// Markers of the served codes.
extern "C" void cmdcode___11537120() {}
// The extern "C" linkage keeps C++ name mangling out of the symbol, so the exported name is
// exactly the text in the marker column of GetFiberCmdInfo. The bodies are empty because only the
// names matter. A renamed or removed marker needs the same edit in that column.
extern "C" void cmdcode___11537322() {}
extern "C" void cmdcode___11534902() {}
extern "C" void cmdcode___11534903() {}
extern "C" void cmdcode___11534904() {}
extern "C" void cmdcode___11534905() {}
extern "C" void cmdcode___11534906() {}
extern "C" void cmdcode___11534907() {}
extern "C" void cmdcode___11534908() {}
extern "C" void cmdcode___11534860() {}
// The marker carries only the code, so it stays the same if another handler takes over the
// command; the handler name is kept in the GetFiberCmdInfo row.
extern "C" void cmdcode___11536212() {}
// Having a marker does not depend on having a response: this command has no response factory and
// is still listed.
extern "C" void cmdcode___11536197() {}
extern "C" void cmdcode___11536342() {}
extern "C" void cmdcode___11536343() {}
extern "C" void cmdcode___11535408() {}
extern "C" void cmdcode___11535409() {}
extern "C" void cmdcode___11535407() {}
extern "C" void cmdcode___11535413() {}
extern "C" void cmdcode___11536427() {}
extern "C" void cmdcode___11536436() {}
extern "C" void cmdcode___11535434() {}
extern "C" void cmdcode___11535453() {}
extern "C" void cmdcode___11535406() {}
extern "C" void cmdcode___11537091() {}
extern "C" void cmdcode___11535514() {}
extern "C" void cmdcode___11537610() {}
// Like the other numeric markers this uses the decimal code, although the registration comment
// also shows 0x214248.
extern "C" void cmdcode___2179656() {}
extern "C" void cmdcode___2179657() {}
extern "C" void cmdcode___11535559() {}
extern "C" void cmdcode___11535583() {}
extern "C" void cmdcode___11535584() {}
extern "C" void cmdcode___11535591() {}
// From here to the marker of 11537526 the codes belong to rows of FiberCmdTable. Only some rows
// have a marker; the others, such as 11534909 and 11534939, have null in the marker column of
// GetFiberCmdInfo. A new table command therefore needs a decision on both places together.
extern "C" void cmdcode___11534926() {}
extern "C" void cmdcode___11534927() {}
// The markers of the two on-NE commands, create and delete. The single create command 11534928,
// next to them in the table, has none.
extern "C" void cmdcode___11534930() {}
extern "C" void cmdcode___11534931() {}
extern "C" void cmdcode___2621499() {}
extern "C" void cmdcode___2621481() {}
extern "C" void cmdcode___2621482() {}
extern "C" void cmdcode___2621544() {}
extern "C" void cmdcode___2621525() {}
extern "C" void cmdcode___2621526() {}
extern "C" void cmdcode___2621543() {}
// Code 0x320000 written in decimal, the marker of OnCorbaSetFiberInfo.
extern "C" void cmdcode___3276800() {}
// Marker of OnQifCreateFibers. The related row 11537777, which takes the same request type but
// runs under manager 246, has no marker.
extern "C" void cmdcode___2621583() {}
extern "C" void cmdcode___2621584() {}
extern "C" void cmdcode___2752554() {}
extern "C" void cmdcode___2621802() {}
extern "C" void cmdcode___2621853() {}
extern "C" void cmdcode___2621831() {}
// Last marker of a table command; the three below belong to commands registered one by one again.
extern "C" void cmdcode___11537526() {}
// The export markers spell out a symbolic name in place of the number. A lookup that builds the
// name from the code would miss them: 11535065 has no cmdcode___11535065, so take the name from
// the marker column instead.
extern "C" void cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_RUN() {}
extern "C" void cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_CANCEL() {}
// Stands for 11535067, the last row of GetFiberCmdInfo.
extern "C" void cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_QUERY() {}
