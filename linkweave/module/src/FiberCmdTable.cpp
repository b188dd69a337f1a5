// The fibre module's whole command surface: every command code it serves, with
// the factories of its request and response, the task manager that runs it and
// its handler, and the markers that list the served codes in the library's
// exports. One list (kCommands) holds every command; the registration at load
// and the command information (GetFiberCmdInfo) are both made from it.
//
// Commands registered by object run a receipt wrapper first, which logs the
// code (OnAsnCmdRecvLog) and then calls the handler, unless the handler
// logs its receipt itself (registered as it is); table rows call their
// handler directly.

#include "FiberCmdTable.h"

#include <ace/Init_ACE.h>

#include <memory>
#include <string>
#include <vector>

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

// Turns a fixed list of commands into live registrations as a side effect of static
// initialisation, so loading the library is enough and no start function is called. Small builder
// functions fill the list entries. One pass then copies the table entries into a contiguous row
// array, and another creates registration objects for the rest, with the module object registered
// between two groups of them. The definitions must stay in this order, list, row array,
// registration objects, because each initialiser reads what stands above it. A separate query
// builds, on first use, a read-only description of the same list for callers.
AsnType* NewAsnInt() { return new AsnInt(0); }
// A constructor has no address, so a small function like this one gives the list something a
// ZetoAsnFactory can point at. It serves as the response factory of 11537322. The object comes
// back as a bare pointer and nothing here deletes it, so disposing of it is left to whoever calls
// the factory.
AsnType* NewQAsnFiberErrorCodeList() { return new qinventoryfiber::QAsnFiberErrorCodeList(); }
// Request factory of 11537610; the response of the same command comes from the next function.
AsnType* NewQAsnIntList() { return new qcommon::QAsnIntList(); }
AsnType* NewQAsnFBDataList() { return new qcommon::QAsnFBDataList(); }

// The receipt wrapper of a command registered by object.
template <unsigned long code, ZetoAsnCmdHandler handler>
void Receipt(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  // The receipt is written before the handler starts, so it is there even when the handler takes
  // long or does not return normally.
  OnAsnCmdRecvLog(code);
  // The arguments go through unchanged and there is no return value to pass on. The code is not
  // among them, which is why it is a template parameter: every pair of code and handler gets its
  // own wrapper function with the plain handler signature.
  handler(req, rsp, task);
}

// The marker of a command that names its code: "cmdcode___<code>".
constexpr const char* kCodeMarker = "";

// One served command: registered by object (a receipt wrapper on task
// manager 8, the task factory CreateFiberCmdTask) or as a row of the command
// table (CreateZetoGnlTask); its marker export (null: none) and handler name.
struct FiberCmd {
  // Decides which of the two registration paths takes the entry: TableRows picks up those with
  // false, RegisterCommands those with true. The two tests are complementary, so an entry is
  // registered once, provided the first two entries stay true (see kReceiptOnly).
  bool byObject;
  // The object builders fix this at 8. Table rows name it themselves, and one of them differs:
  // 11537777 runs on task manager 246.
  unsigned char taskMgr;
  // The key of the command. Two codes may share a handler, as 11534909 and 11534939 do with
  // OnCreateFiber, but each needs an entry of its own.
  unsigned long code;
  ZetoAsnFactory req;
  // Null for a command without a response, which GetFiberCmdInfo reports as hasResponse false. For
  // example, 11534909 has null here while 11534939 runs the same handler with a response factory.
  ZetoAsnFactory rsp;
  // For an entry made by ByObject this is the address of its Receipt instantiation, not of the
  // handler itself; the other two builders store the handler directly.
  ZetoAsnCmdHandler handler;
  // Kept as text because the handler pointer may lead to a receipt wrapper and cannot give a name
  // back. Nothing ties the text to the function, so renaming a handler means changing both.
  const char* name;
  // Holds one of three things: null for no marker, the pointer kCodeMarker for a name derived from
  // the code, or a literal with the full name, as the three fibre export commands have.
  // GetFiberCmdInfo resolves the second case into real text.
  const char* marker;
};

// Code and handler are template arguments because they select the Receipt instantiation and so
// must be known at compile time; the factories and texts are only stored and can be ordinary
// parameters. The marker defaults to the derived name, so an entry added with this builder also
// needs its marker function at the end of the file.
template <unsigned long code, ZetoAsnCmdHandler handler>
constexpr FiberCmd ByObject(ZetoAsnFactory req, ZetoAsnFactory rsp, const char* name,
                            const char* marker = kCodeMarker) {
  // The values are matched to the FiberCmd fields by position. A field added or moved there has to
  // be followed in all three builders.
  return {true, 8, code, req, rsp, &Receipt<code, handler>, name, marker};
}

// A command registered by object whose handler logs its own receipt.
template <unsigned long code, ZetoAsnCmdHandler handler>
constexpr FiberCmd ByObjectSelfLogged(ZetoAsnFactory req, ZetoAsnFactory rsp, const char* name,
                                      const char* marker = kCodeMarker) {
  // The handler is stored without the wrapper; going through Receipt would log the same code
  // twice. The code stays a template argument although no wrapper is made from it, so that an
  // entry can change between the two builders by its name alone.
  return {true, 8, code, req, rsp, handler, name, marker};
}

// Unlike in the object builders, the marker defaults to null here. A row whose code is to be
// listed must pass kCodeMarker itself, as 11534926 does, while 11534928 leaves it out and is
// reported without a marker. No receipt is logged on this path unless the handler does it.
constexpr FiberCmd ByTable(unsigned char taskMgr, unsigned long code, ZetoAsnFactory req, ZetoAsnFactory rsp,
                           ZetoAsnCmdHandler handler, const char* name, const char* marker = nullptr) {
  // The leading false sends the entry into the command table and keeps RegisterCommands from
  // making an object for it.
  return {false, taskMgr, code, req, rsp, handler, name, marker};
}

// Every served command, in the order of the command information.
const FiberCmd kCommands[] = {
    ByObject<11537120, &OnGetFiberParaFromDev>(&qinventoryfiber::QAsnGetFiberParaFromDevReq::Create,
                                               &qinventoryfiber::QAsnGetFiberParaFromDevRsp::Create,
                                               "OnGetFiberParaFromDev"),  // 0xb00ae0
    ByObject<11537322, &OnSetFiberParaToDev>(&qinventoryfiber::QAsnSetFiberParaToDevReq::Create,
                                             &NewQAsnFiberErrorCodeList, "OnSetFiberParaToDev"),  // 0xb00baa
    ByObject<11534902, &OnCreateFiberPipe>(&asnfiber::AsnCreateFiberPipeReq::Create,
                                           &asnfiber::AsnCreateFiberPipeRsp::Create, "OnCreateFiberPipe"),  // 0xb00236
    ByObject<11534903, &OnModifyFiberPipe>(&asnfiber::AsnModifFiberPipeReq::Create,
                                           &asnfiber::AsnModifFiberPipeRsp::Create, "OnModifyFiberPipe"),  // 0xb00237
    ByObject<11534904, &OnDeleteFiberPipe>(&asnfiber::AsnDeleteFiberPipeReq::Create,
                                           &asnfiber::AsnDeleteFiberPipeRsp::Create, "OnDeleteFiberPipe"),  // 0xb00238
    ByObjectSelfLogged<11534905, &OnFilterFiberPipe>(&asnfiber::AsnFilterFiberPipeReq::Create,
                                                     &asnfiber::AsnGetFiberPipeRsp::Create,
                                                     "OnFilterFiberPipe"),  // 0xb00239
    ByObject<11534906, &OnGetFiberPipe>(&asnfiber::AsnGetFiberPipeReq::Create, &asnfiber::AsnGetFiberPipeRsp::Create,
                                        "OnGetFiberPipe"),  // 0xb0023a
    ByObject<11534907, &OnAddOrRemovePipeFiber>(&asnfiber::AsnAddOrRemoveFiberReq::Create,
                                                &asnfiber::AsnAddOrRemoveFiberRsp::Create,
                                                "OnAddOrRemovePipeFiber"),  // 0xb0023b
    ByObject<11534908, &OnGetAllDuckInfo>(&qinventoryfiber::QAsnGetAllDuckInfoReq::Create,
                                          &qinventoryfiber::QAsnGetAllDuckInfoRsp::Create,
                                          "OnGetAllDuckInfo"),  // 0xb0023c
    ByObject<11534860, &OnGetPortStatus>(&asnfiber::AsnGetPortStatusReq::Create, &asnfiber::AsnGetPortStatusRsp::Create,
                                         "OnGetPortStatus"),  // 0xb0020c
    ByObject<11536212, &QCmd_GetPortFDNByFiberID>(&qinventoryfiber::QAsnQueryPortPairFromFiberReq::Create,
                                                  &qinventoryfiber::QAsnQueryPortPairFromFiberRsp::Create,
                                                  "QCmd_GetPortFDNByFiberID"),  // 0xb00754
    ByObject<11536197, &OnRefreshColorByFiber>(&asnfiber::AsnFiberInitReq::Create, nullptr,
                                               "OnRefreshColorByFiber"),  // 0xb00745
    ByObject<11536342, &OnDownloadIntraNeFibers>(&qinventoryfiber::QAsnDownloadFiberReq::Create,
                                                 &qinventoryfiber::QAsnDownloadFiberRsp::Create,
                                                 "OnDownloadIntraNeFibers"),  // 0xb007d6
    ByObject<11536343, &OnDownloadInterNeFibers>(&qinventoryfiber::QAsnDownloadFiberReq::Create,
                                                 &qinventoryfiber::QAsnDownloadFiberRsp::Create,
                                                 "OnDownloadInterNeFibers"),  // 0xb007d7
    ByObject<11535408, &OnGetDefaultLinkStyle>(&asnfiber::AsnGetDefaultLinkStyleReq::Create,
                                               &asnfiber::AsnGetDefaultLinkStyleRsp::Create,
                                               "OnGetDefaultLinkStyle"),  // 0xb00430
    ByObject<11535409, &OnSetDefaultLinkStyle>(&asnfiber::AsnSetDefaultLinkStyleReq::Create,
                                               &asnfiber::AsnSetDefaultLinkStyleRsp::Create,
                                               "OnSetDefaultLinkStyle"),  // 0xb00431
    ByObject<11535407, &SetLineStyleBatchs>(&asnfiber::AsnSetFiberLinkStyleReq::Create,
                                            &asnfiber::AsnSetFiberLinkStyleRsp::Create,
                                            "SetLineStyleBatchs"),  // 0xb0042f
    ByObjectSelfLogged<11535413, &OnForceDeleteFiber>(&asnfiber::AsnDeleteFiberReq::Create, &::AsnErrInfoReturn::Create,
                                                      "OnForceDeleteFiber"),  // 0xb00435
    ByObject<11536427, &OnGetWaveLinkInfo>(&qinventoryfiber::QAsnQueryFiberForNEReq::Create,
                                           &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create,
                                           "OnGetWaveLinkInfo"),  // 0xb0082b
    ByObject<11536436, &QCMD_QueryFiberByPort>(&qinventoryfiber::QAsnQueryFiberByPortReq::Create,
                                               &qinventoryfiber::QAsnQueryFiberByPortRsp::Create,
                                               "QCMD_QueryFiberByPort"),  // 0xb00834
    ByObject<11535434, &OnGetFiberNameByID>(&asnfiber::AsnGetFiberNameByIDReq::Create,
                                            &asnfiber::AsnGetFiberNameByIDRsp::Create,
                                            "OnGetFiberNameByID"),  // 0xb0044a
    ByObject<11535453, &OnQueryFiberInfoFromNE>(&asnfiber::AsnQueryFiberInfoFromNeReq::Create,
                                                &asnfiber::AsnQueryFiberInfoFromNeRsp::Create,
                                                "OnQueryFiberInfoFromNE"),  // 0xb0045d
    ByObject<11535406, &OnSetFiberParaToNE>(&asnfiber::AsnQueryFiberInfoFromNeReq::Create,
                                            &asnfiber::AsnQueryFiberInfoFromNeRsp::Create,
                                            "OnSetFiberParaToNE"),  // 0xb0042e
    ByObject<11537091, &OnSetFiberPara>(&qinvtolvarq4410::QAsnSetFiberParaReq::Create,
                                        &qinvtolvarq4410::QAsnSetFiberParaRsp::Create, "OnSetFiberPara"),  // 0xb00ac3
    ByObject<11535514, &OnGetFiberIDByUniqueID>(&asnfiber::AsnGetFiberIDByUniqueIDReq::Create,
                                                &asnfiber::AsnGetFiberIDByUniqueIDRsp::Create,
                                                "OnGetFiberIDByUniqueID"),  // 0xb0049a
    ByObject<11537610, &OnGetFiberLinkStyleData>(&NewQAsnIntList, &NewQAsnFBDataList,
                                                 "OnGetFiberLinkStyleData"),                           // 0xb00cca
    ByObject<2179656, &OnScriptFiberImportBegin>(&NewAsnInt, &NewAsnInt, "OnScriptFiberImportBegin"),  // 0x214248
    ByObject<2179657, &OnScriptFiberImportEnd>(&NewAsnInt, &NewAsnInt, "OnScriptFiberImportEnd"),      // 0x214249
    ByObject<11535559, &OnGetPortIPSupport>(&asnfiber::AsnGetPortIPDistributeReq::Create,
                                            &asnfiber::AsnGetPortIPDistributeRsp::Create,
                                            "OnGetPortIPSupport"),  // 0xb004c7
    ByObject<11535583, &OnSchedulePortIPAllot>(&asnfiber::AsnSchedulePortIPAllotReq::Create,
                                               &asnfiber::AsnSchedulePortIPAllotRsp::Create,
                                               "OnSchedulePortIPAllot"),  // 0xb004df
    ByObject<11535584, &OnApplicatePortIp>(&asnfiber::AsnApplicatePortIpReq::Create,
                                           &asnfiber::AsnApplicatePortIpRsp::Create, "OnApplicatePortIp"),  // 0xb004e0
    ByObject<11535591, &OnReleasePreAllotIp>(&asnfiber::AsnReleasePreAllotIpReq::Create, &::AsnErrInfoReturn::Create,
                                             "OnReleasePreAllotIp"),                                        // 0xb004e7
    ByTable(8, 11534909, &asnfiber::AsnCreateFibersReq::Create, nullptr, &OnCreateFiber, "OnCreateFiber"),  // 0xb0023d
    ByTable(8, 11534939, &asnfiber::AsnCreateFibersReq::Create, &asnfiber::AsnCreateFibersRsp::Create, &OnCreateFiber,
            "OnCreateFiber"),  // 0xb0025b
    ByTable(8, 11534910, &asnfiber::AsnDeleteFiberReq::Create, &::AsnErrInfoReturn::Create, &OnDeleteFiber,
            "OnDeleteFiber"),  // 0xb0023e
    ByTable(8, 11534911, &asnfiber::AsnFilterFiberReq::Create, &asnfiber::AsnFilterFiberRsp::Create, &OnFilterFiber,
            "OnFilterFiber"),  // 0xb0023f
    ByTable(8, 11534912, &asnfiber::AsnChangeFiberReq::Create, &asnfiber::AsnChangeFiberRspEx::Create, &OnChangeFiber,
            "OnChangeFiber"),  // 0xb00240
    ByTable(8, 11534913, &asnfiber::AsnFiberInitReq::Create, &asnfiber::AsnFiberInitRsp::Create, &OnGetAllFiberID,
            "OnGetAllFiberID"),  // 0xb00241
    ByTable(8, 11534898, &asnfiber::AsnQuerySomeRangeFiberlistReq::Create,
            &asnfiber::AsnQuerySomeRangeFiberlistRsp::Create, &OnGetSomeRangeFiber, "OnGetSomeRangeFiber"),  // 0xb00232
    ByTable(8, 11534897, &asnfiber::AsnModifyFiberReq::Create, &::AsnErrInfoReturn::Create, &OnModifyFiberBatch,
            "OnModifyFiberBatch"),  // 0xb00231
    ByTable(8, 11534914, &asnfiber::AsnCreateJumperReq::Create, &asnfiber::AsnCreateJumperRsp::Create, &OnCreateJumper,
            "OnCreateJumper"),  // 0xb00242
    ByTable(8, 11534915, &asnfiber::AsnDeleteJumperReq::Create, &::AsnSingleReturn::Create, &OnDeleteJumper,
            "OnDeleteJumper"),  // 0xb00243
    ByTable(8, 11534916, &asnfiber::AsnChangeJumperReq::Create, &::AsnSingleReturn::Create, &OnChangeJumper,
            "OnChangeJumper"),  // 0xb00244
    ByTable(8, 11534917, &asnfiber::AsnJumperInFiberReq::Create, &asnfiber::AsnJumperInFiberRsp::Create,
            &OnGetJumperByFiber, "OnGetJumperByFiber"),  // 0xb00245
    ByTable(8, 11534919, &asnfiber::AsnGetBoardFromNeListReq::Create, &asnfiber::AsnGetFiberPortFromNeRsp::Create,
            &OnGetFiberPort, "OnGetFiberPort"),  // 0xb00247
    ByTable(8, 11534862, &asnfiber::AsnQueryAnotherEndPortReq::Create, &asnfiber::AsnQueryAnotherEndPortRsp::Create,
            &OnGetFiberOtherEnd, "OnGetFiberOtherEnd"),  // 0xb0020e
    ByTable(8, 11535562, &asnfiber::AsnQueryAnotherEndPortLstReq::Create,
            &asnfiber::AsnQueryAnotherEndPortLstRsp::Create, &OnGetFiberLstOtherEnd,
            "OnGetFiberLstOtherEnd"),  // 0xb004ca
    ByTable(8, 11534923, &asnfiber::AsnGetFiberPortFromNeReq::Create, &asnfiber::AsnGetFiberPortFromNeRsp::Create,
            &OnGetFilterFiberPort, "OnGetFilterFiberPort"),  // 0xb0024b
    ByTable(8, 11534924, &asnfiber::AsnGetFiberAttrReq::Create, &asnfiber::AsnGetFiberAttrRsp::Create, &OnGetFiberAttr,
            "OnGetFiberAttr"),  // 0xb0024c
    ByTable(8, 11534899, &asnfiber::AsnRenameFiberBatchReq::Create, &asnfiber::AsnRenameFiberBatchRsp::Create,
            &OnFiberRename, "OnFiberRename"),  // 0xb00233
    ByTable(8, 11534900, &asnfiber::AsnSaveFiberRenameReq::Create, &::AsnSingleReturn::Create, &OnSaveFiberRename,
            "OnSaveFiberRename"),                                                                       // 0xb00234
    ByTable(8, 11534901, &::AsnNullReq::Create, nullptr, &OnDelRenameTempFile, "OnDelRenameTempFile"),  // 0xb00235
    ByTable(8, 2172355, &asnfiber::AsnGetFiberAttrReq::Create, nullptr, &OnGetFiberAlarmInfo,
            "OnGetFiberAlarmInfo"),  // 0x2125c3
    ByTable(8, 11534926, &asnfiber::AsnQueryFiberByPortReq::Create, &asnfiber::AsnQueryFiberByPortRsp::Create,
            &OnQueryFiberByPort, "OnQueryFiberByPort", kCodeMarker),  // 0xb0024e
    ByTable(8, 11534927, &asnfiber::AsnSpecFiberInfoReq::Create, &asnfiber::AsnSpecFiberInfoRsp::Create,
            &OnQueryFiberBetweenNe, "OnQueryFiberBetweenNe", kCodeMarker),  // 0xb0024f
    ByTable(8, 11534928, &asnfiber::AsnCreateFiberReq::Create, &asnfiber::AsnCreateFiberRsp::Create,
            &OnCreateSingleFiber, "OnCreateSingleFiber"),  // 0xb00250
    ByTable(8, 11534929, &asnfiber::AsnGetBoardFromNeListReq::Create, &asnfiber::AsnGetFiberPortFromNeRsp::Create,
            &OnGetVirtualFiberPort, "OnGetVirtualFiberPort"),  // 0xb00251
    ByTable(8, 11534930, &asnfiber::AsnCreateFiberOnNEReq::Create, &asnfiber::AsnCreateFiberOnNERsp::Create,
            &OnCreateFiberOnNE, "OnCreateFiberOnNE", kCodeMarker),  // 0xb00252
    ByTable(8, 11534931, &asnfiber::AsnDeleteFiberOnNEReq::Create, &asnfiber::AsnDeleteFiberOnNERsp::Create,
            &OnDeleteFiberOnNE, "OnDeleteFiberOnNE", kCodeMarker),  // 0xb00253
    ByTable(8, 2621499, &qinventoryfiber::AsnNetGetAllFiberInfoReq::Create,
            &qinventoryfiber::AsnNetGetAllFiberInfoRsp::Create, &OnGetAllFiberInfo, "OnGetAllFiberInfo",
            kCodeMarker),  // 0x28003b
    ByTable(8, 2621481, &qinventoryfiber::QAsnGetFiberLinkInfoReq::Create,
            &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create, &OnGetFiberbyUniqueID, "OnGetFiberbyUniqueID",
            kCodeMarker),  // 0x280029
    ByTable(8, 2621482, &qinventoryfiber::QAsnGetFiberLinkInfoReq::Create,
            &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create, &OnGetAllFiberForMML, "OnGetAllFiberForMML",
            kCodeMarker),  // 0x28002a
    ByTable(8, 2621544, &qinventoryfiber::QAsnGetFiberIDReq::Create, &qinventoryfiber::QAsnGetFiberIDRsp::Create,
            &OnCorbaGetFiberIDByNE, "OnCorbaGetFiberIDByNE", kCodeMarker),  // 0x280068
    ByTable(8, 2621525, &qinventoryfiber::QAsnQueryFiberForNEReq::Create,
            &qinventoryfiber::QAsnGetFiberLinkInfoRsp::Create, &OnGetFiberForNE, "OnGetFiberForNE",
            kCodeMarker),  // 0x280055
    ByTable(8, 2621526, &qinventoryfiber::QAsnGetFiberIDListReq::Create,
            &qinventoryfiber::QAsnGetFiberIDListRsp::Create, &OnGetFiberIDList, "OnGetFiberIDList",
            kCodeMarker),  // 0x280056
    ByTable(8, 2621543, &qinventoryport::QAsnGetPortUseStateReq::Create,
            &qinventoryport::QAsnGetPortUseStateRsp::Create, &OnCorbaGetPortUseState, "OnCorbaGetPortUseState",
            kCodeMarker),  // 0x280067
    ByTable(8, 3276800, &qinventoryfiber::QAsnSetFiberInfoReq::Create, &qcommon::QAsnSingleReturn::Create,
            &OnCorbaSetFiberInfo, "OnCorbaSetFiberInfo", kCodeMarker),  // 0x320000
    ByTable(8, 2621583, &qinventoryfiber::QAsnCreateFibersReq::Create, &qcommon::QAsnErrInfoReturn::Create,
            &OnQifCreateFibers, "OnQifCreateFibers", kCodeMarker),  // 0x28008f
    ByTable(246, 11537777, &qinventoryfiber::QAsnCreateFibersReq::Create,
            &qinventoryfiber::QAsnNMCreateFibersRsp::Create, &OnQifNMCreateFibers, "OnQifNMCreateFibers"),  // 0xb00d71
    ByTable(8, 2621584, &qinventoryfiber::QAsnCreateFibersReq::Create, &qcommon::QAsnErrInfoReturn::Create,
            &OnQifDeleteFibers, "OnQifDeleteFibers", kCodeMarker),  // 0x280090
    ByTable(8, 2752554, &qinventoryfiber::QAsnGetFiberInfoReq::Create, &qinventoryfiber::QAsnGetFiberInfoRsp::Create,
            &OnGetFiberByAZ, "OnGetFiberByAZ", kCodeMarker),  // 0x2a002a
    ByTable(8, 11534940, &asnfiber::AsnGetCreateFiberBatchResReq::Create,
            &asnfiber::AsnGetCreateFiberBatchResRsp::Create, &OnGetCreateFibersRes,
            "OnGetCreateFibersRes"),  // 0xb0025c
    ByTable(8, 11534941, &asnfiber::AsnCreateFiberBatchReq::Create, &asnfiber::AsnCreateFiberBatchRsp::Create,
            &OnCreateFibersBatch, "OnCreateFibersBatch"),  // 0xb0025d
    ByTable(8, 2621802, &qinventoryne::QAsnLockObjReq::Create, &qinventoryne::QAsnLockObjRsp::Create, &HandleLockObjReq,
            "HandleLockObjReq", kCodeMarker),  // 0x28016a
    ByTable(8, 2621853, &qinventoryfiber::QAsnGetFiberStatisticReq::Create,
            &qinventoryfiber::QAsnGetFiberStatisticRsp::Create, &OnGetFiberCountForNE, "OnGetFiberCountForNE",
            kCodeMarker),  // 0x28019d
    ByTable(8, 2621831, &qinventoryfiber::QAsnGetFiberOppositeReq::Create,
            &qinventoryfiber::QAsnGetFiberOppositeRsp::Create, &OnQifGetFiberAByZ, "OnQifGetFiberAByZ",
            kCodeMarker),  // 0x280187
    ByTable(8, 5658198, &qinventoryfiber::QAsnQueryFiberReq::Create, &qinventoryfiber::QAsnGetFiberInfoRsp::Create,
            &OnNetFilterFiber, "OnNetFilterFiber"),  // 0x565656
    ByTable(8, 11534955, &asnfiber::AsnGetOneInfoListReq::Create, &asnfiber::AsnGetOneInfoListRsp::Create,
            &OnGetOneInfoList, "OnGetOneInfoList"),  // 0xb0026b
    ByTable(8, 11534952, &asnfiber::AsnGetFiberByPortIndexReq::Create, &asnfiber::AsnGetFiberByPortIndexRsp::Create,
            &OnGetFiberByPortIndex, "OnGetFiberByPortIndex"),  // 0xb00268
    ByTable(8, 11534953, &qinventoryfiber::QAsnGetFiberInfoByIDReq::Create,
            &qinventoryfiber::QAsnGetFiberInfoByIDRsp::Create, &OnGetFiberInfoByID, "OnGetFiberInfoByID"),  // 0xb00269
    ByTable(8, 24, &::AsnMapIfDelLinkReq::Create, &::AsnTopoRespMsg::Create, &OnDelLinkByTopo,
            "OnDelLinkByTopo"),  // 0x18
    ByTable(8, 2172732, &qinventoryfiber::QAsnSyncFiberDataReq::Create, &qinventoryfiber::QAsnSyncFiberDataRsp::Create,
            &OnSyncFiberData, "OnSyncFiberData"),  // 0x21273c
    ByTable(8, 11537526, &qinventoryfiber::QAsnGetFiberIDListReq::Create,
            &qinventoryfiber::QAsnGetFiberIDListRsp::Create, &OnCheckFiberCanDelete, "OnCheckFiberCanDelete",
            kCodeMarker),  // 0xb00c76
    ByTable(8, 11535556, &asnfiber::AsnGetOptiPowerSupportReq::Create, &asnfiber::AsnGetOptiPowerSupportRsp::Create,
            &OnGetOptiPowerSupport, "OnGetOptiPowerSupport"),  // 0xb004c4
    ByTable(8, 11535557, &asnfiber::AsnGetOptiPowerNameReq::Create, &asnfiber::AsnGetOptiPowerNameRsp::Create,
            &OnGetOptiPowerName, "OnGetOptiPowerName"),  // 0xb004c5
    ByTable(8, 11535558, &asnfiber::AsnGetOptiPowerDisplayInfoReq::Create,
            &asnfiber::AsnGetOptiPowerDisplayInfoRsp::Create, &OnGetOptiPowerDisplayInfo,
            "OnGetOptiPowerDisplayInfo"),  // 0xb004c6
    ByTable(8, 2105606, &asnfiber::AsnGetStdPowReq::Create, &asnfiber::AsnGetStdPowNewRsp::Create, &OnGetStdPow2106,
            "OnGetStdPow2106"),  // 0x202106
    ByTable(8, 2105607, &asnfiber::AsnGetStdPowReq::Create, &asnfiber::AsnGetStdPowNewRsp::Create, &OnGetStdPow2107,
            "OnGetStdPow2107"),  // 0x202107
    ByTable(8, 2105605, &asnfiber::AsnGetStdPowReq::Create, &asnfiber::AsnGetStdPowNewRsp::Create, &OnSetStdPow,
            "OnSetStdPow"),  // 0x202105
    ByTable(8, 11535582, &asnfiber::AsnAllotPortIpAddressReq::Create, &asnfiber::AsnAllotPortIpAddressRsp::Create,
            &OnAllotPortIpAddress, "OnAllotPortIpAddress"),  // 0xb004de
    ByTable(8, 11535585, &qinventoryfiber::QAsnCreateFibersReq::Create,
            &qinventoryfiber::QAsnCreateFibersByInputLinkRsp::Create, &OnCreateFiberByInputLink,
            "OnCreateFiberByInputLink"),  // 0xb004e1
    ByObject<11535065, &OnFiberExportRun>(&::AsnZETOScheduleRunReq::Create, &::AsnZETOScheduleRunRsq::Create,
                                          "OnFiberExportRun", "cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_RUN"),  // 0xb002d9
    ByObject<11535066, &OnFiberExportCancel>(&::AsnZETOScheduleCancelReq::Create, &NewAsnInt, "OnFiberExportCancel",
                                             "cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_CANCEL"),  // 0xb002da
    ByObject<11535067, &OnFiberExportQuery>(&::AsnZETOScheduleQueryReq::Create, &::AsnZETOScheduleQueryRsp::Create,
                                            "OnFiberExportQuery",
                                            "cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_QUERY"),  // 0xb002db
};

// The table rows of kCommands, ended by an all-zero row.
std::vector<CmdTableEntry> TableRows() {
  // Rows keep the relative order they have in kCommands, since the list is walked once from front
  // to back and entries registered by object are left out.
  std::vector<CmdTableEntry> rows;
  // A row gets CreateZetoGnlTask as its task factory, where the objects get CreateFiberCmdTask.
  // The handler is copied as stored, which for these entries is the bare function.
  for (const FiberCmd& c : kCommands)
    if (!c.byObject) rows.push_back({c.taskMgr, c.code, &CreateZetoGnlTask, c.req, c.rsp, 0, c.handler});
  // The table is handed over as a bare pointer without a length, so this row is the only mark of
  // its end. It has to stay last: a row appended after it would lie beyond the end mark.
  rows.push_back({0, 0, nullptr, nullptr, nullptr, 0, nullptr});
  // Returning the local vector moves or elides it, so the rows are not copied into g_tableRows.
  return rows;
}

// Must be defined above g_objects. Objects in one source file are initialised in the order of
// their definitions, and RegisterCommands passes on the data pointer of this vector. Being const
// it never grows, so that pointer stays valid for as long as the vector lives.
const std::vector<CmdTableEntry> g_tableRows = TableRows();

// The registration objects (each takes its code out again when the library
// unloads) and the command table (taken out again by Fini), in the load
// order: the two receipt-only commands, the command table, the other commands
// registered by object ahead of the table rows, the module object with its
// interface, then the commands registered by object after the rows.
std::vector<std::unique_ptr<CRegisterAsnCmd_WhenLoadModule>> RegisterCommands() {
  // Each object sits behind its own pointer, so it keeps its address while the vector grows. This
  // matters because its lifetime is tied to a registration: it must not be copied or destroyed
  // halfway through the load.
  std::vector<std::unique_ptr<CRegisterAsnCmd_WhenLoadModule>> objects;
  // Does not look at byObject; the loops below must hand it only entries meant for registration by
  // object. It holds a reference to the local vector and is therefore usable only inside this
  // function.
  auto add = [&objects](const FiberCmd& c) {
    // The stored handler goes in as it is, so whether a receipt is logged was already settled by
    // the builder that made the entry.
    objects.push_back(std::make_unique<CRegisterAsnCmd_WhenLoadModule>(c.code, c.req, c.rsp, c.taskMgr,
                                                                       &CreateFiberCmdTask, c.handler, false));
  };
  // The first two entries of kCommands, 11537120 and 11537322, are registered ahead of everything
  // else. They are taken by position without a check, so both must remain entries registered by
  // object; a table row moved there would be registered by object and again through the table.
  constexpr size_t kReceiptOnly = 2;
  const size_t count = sizeof kCommands / sizeof kCommands[0];
  // Ends up as the index of the first table row, found by stepping over the leading entries
  // registered by object. The list starts with 32 of them, so the value is 32 and the row of
  // 11534909 stands at that index. If there were no rows it would stop at count and the last loop
  // would do nothing.
  size_t firstRow = 0;
  while (firstRow < count && kCommands[firstRow].byObject) ++firstRow;
  // Covers indexes 0 and 1, before ACE is initialised and before the table is known to the task
  // creator.
  for (size_t i = 0; i < kReceiptOnly; ++i) add(kCommands[i]);
  // Initialises the ACE library explicitly, since this runs during static initialisation, before
  // any start-up code of the module. It comes ahead of the table, the remaining objects and the
  // module object, so that these registrations can count on it.
  ACE::init();
  // Uses the data pointer of g_tableRows rather than FiberCmdTable, which is defined further down
  // and has not been initialised yet at this point.
  ZetoTaskCreator::Instance()->RegisterCmdTable(g_tableRows.data());
  // Takes up where the first loop stopped, here indexes 2 to 31, so no leading entry is added
  // twice.
  for (size_t i = kReceiptOnly; i < firstRow; ++i) add(kCommands[i]);
  // Stands between the two groups of objects on purpose of the load order: the leading commands
  // and the table are registered by now, the commands listed after the rows are not.
  RegisterLinkweaveModule();
  // Walks the rest of the list from index 32 and passes over the table rows, which the command
  // table has already brought in. What remains are the three fibre export commands, 11535065 to
  // 11535067, at the end of the list.
  for (size_t i = firstRow; i < count; ++i)
    if (kCommands[i].byObject) add(kCommands[i]);
  // Ownership of the objects passes to g_objects. Dropping the result would destroy them at once
  // and take their codes out again.
  return objects;
}

// Nothing reads this variable. It exists so that its initialiser performs the registration at load
// and so that the objects live until the library's static objects are destroyed. Removing it as
// unused would leave the module without any of its commands.
const std::vector<std::unique_ptr<CRegisterAsnCmd_WhenLoadModule>> g_objects = RegisterCommands();

}  // namespace

// Makes a new task on each call and returns it as a bare pointer, so the caller has to take charge
// of it. It lies outside the unnamed namespace because the header declares it for use elsewhere.
ZetoGnlTask* CreateFiberCmdTask(ZetoTaskMgr* mgr) { return new ZetoGnlTask(mgr, "ZetoGnlTask"); }

// Points at the same rows that were handed to the task creator, so code outside this file can
// refer to the table by that address. It gets its value only after g_objects has been built, so
// code running inside RegisterCommands must not depend on it.
extern const CmdTableEntry* const FiberCmdTable = g_tableRows.data();

// Builds the description once and afterwards returns the same array. The result belongs to this
// function: callers read it, do not free it, and may keep the pointer until static objects are
// destroyed.
const FiberCmdInfo* GetFiberCmdInfo(size_t* count) {
  struct Info {
    // Owns the derived marker texts that the rows point into, so both vectors have to live and
    // move together.
    std::vector<std::string> markers;
    std::vector<FiberCmdInfo> rows;
  };
  // Initialised on the first call, and the language guarantees that concurrent first callers wait
  // for that one initialisation.
  static const Info info = [] {
    Info i;
    // All texts are completed before any pointer to them is taken, because a growing vector may
    // move its strings and leave earlier c_str results dangling. Entries without a derived name
    // still add a string, which keeps the indexes equal to those of kCommands. The test compares
    // addresses, not text, so an entry asks for a derived name only by passing kCodeMarker itself.
    for (const FiberCmd& c : kCommands)
      i.markers.push_back(c.marker == kCodeMarker ? "cmdcode___" + std::to_string(c.code) : "");
    // The markers vector has one element per command, so its size also bounds the walk over
    // kCommands.
    for (size_t n = 0; n < i.markers.size(); ++n) {
      const FiberCmd& c = kCommands[n];
      // For 11534926 this points to the stored text "cmdcode___11534926"; for 11535065 it is the
      // literal given in the list; for 11534928 it is null.
      const char* marker = c.marker == kCodeMarker ? i.markers[n].c_str() : c.marker;
      i.rows.push_back({c.code, c.taskMgr, c.byObject, c.rsp != nullptr, marker, c.name});
    }
    // Returned by move or built in place. Moving a vector hands over its storage, so the strings
    // stay where they are and the marker pointers in the rows remain valid; a member-by-member
    // copy would leave them pointing into the old strings.
    return i;
  }();
  // A caller that does not need the number may pass null.
  if (count != nullptr) *count = info.rows.size();
  return info.rows.data();
}

// Markers of the served codes.
extern "C" void cmdcode___11537120() {}
// C linkage keeps the exported names exactly as written, without C++ name mangling, so they match
// the texts GetFiberCmdInfo reports. The functions are empty because only their names matter. They
// are written by hand: nothing here checks them against kCommands, so adding or removing an entry
// with a marker means editing this list too.
extern "C" void cmdcode___11537322() {}
extern "C" void cmdcode___11534902() {}
extern "C" void cmdcode___11534903() {}
extern "C" void cmdcode___11534904() {}
extern "C" void cmdcode___11534905() {}
extern "C" void cmdcode___11534906() {}
extern "C" void cmdcode___11534907() {}
extern "C" void cmdcode___11534908() {}
extern "C" void cmdcode___11534860() {}
extern "C" void cmdcode___11536212() {}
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
extern "C" void cmdcode___2179656() {}
extern "C" void cmdcode___2179657() {}
extern "C" void cmdcode___11535559() {}
extern "C" void cmdcode___11535583() {}
extern "C" void cmdcode___11535584() {}
extern "C" void cmdcode___11535591() {}
// From here on come the markers of the table rows that pass kCodeMarker, in list order, after
// those of the 32 leading commands registered by object.
extern "C" void cmdcode___11534926() {}
extern "C" void cmdcode___11534927() {}
extern "C" void cmdcode___11534930() {}
extern "C" void cmdcode___11534931() {}
extern "C" void cmdcode___2621499() {}
extern "C" void cmdcode___2621481() {}
extern "C" void cmdcode___2621482() {}
extern "C" void cmdcode___2621544() {}
extern "C" void cmdcode___2621525() {}
extern "C" void cmdcode___2621526() {}
extern "C" void cmdcode___2621543() {}
extern "C" void cmdcode___3276800() {}
extern "C" void cmdcode___2621583() {}
extern "C" void cmdcode___2621584() {}
extern "C" void cmdcode___2752554() {}
extern "C" void cmdcode___2621802() {}
extern "C" void cmdcode___2621853() {}
extern "C" void cmdcode___2621831() {}
extern "C" void cmdcode___11537526() {}
// These three names contain no number, so they must match the marker literals given for 11535065,
// 11535066 and 11535067 letter for letter.
extern "C" void cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_RUN() {}
extern "C" void cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_CANCEL() {}
extern "C" void cmdcode___INVCMDCODE_FIBER_EXPORT_ITM_QUERY() {}
