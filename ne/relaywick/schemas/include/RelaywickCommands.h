#pragma once
// The dispatcher's commands: code, task manager, request and response class
// (NONE: no response) and handler, in table order. Expand RELAYWICK_COMMANDS
// with a macro X(code, taskMgr, Request, Response, Handler).

#include "PlinthTrap.h"
#include "RelaywickAlarmQuery.h"
#include "RelaywickAlarmReport.h"
#include "RelaywickCommon.h"
#include "RelaywickEfd.h"
#include "RelaywickNbOperate.h"
#include "RelaywickNbQuery.h"
#include "RelaywickSecurity.h"
#include "RelaywickTrap.h"
#include "SatchelAuth.h"
#include "asnalarm.h"
#include "asnglobal.h"

#define RELAYWICK_COMMANDS(X)                                                                                       \
  X(1026, 1, AsnSMLoginoutReq, ResultRsp, OnMsgDispatchHandle)                                                      \
  X(1028, 1, AsnTopoIfRefreshDevSnmpParaReq, AsnTopoIfRefreshDevSnmpParaReq, OnGetUserMngDevice)                    \
  X(1030, 1, AsnSMRightCheckReq, ASNULList, OnSSEachRightCheck)                                                     \
  X(1032, 1, MTOSICreateUserReq, CreateUserRsp, OnMsgDispatchHandle)                                                \
  X(1159, 1, AsnGetUserIDByNameReq, AsnGetUserIDByNameRsp, OnGetUserIdByName)                                       \
  X(1163, 1, AsnZetoRightCheckReq, AsnZetoRightCheckRsp, OnSSCheckAccess)                                           \
  X(1168, 1, AsnSMLoginReq, AsnSMLoginRsp, OnMsgDispatchHandle)                                                     \
  X(1170, 1, AsnInAdminsReq, SMResultRsp, OnIsInAdministrator)                                                      \
  X(1222, 1, AsnBatchShakeHandsReq, AsnBatchRsp, OnMsgDispatchHandle)                                               \
  X(1223, 1, AsnUserPwdChkReq, AsnUserPwdChkRsp, OnMsgDispatchHandle)                                               \
  X(1665, 1, AsnTopoIfRefreshDevSnmpParaReq, AsnParaList, OnMsgDispatchHandle)                                      \
  X(1668, 1, AsnIsNeedSecondaryAuthReq, AsnIsNeedSecondaryAuthRsp, OnMsgDispatchHandle)     \
  X(1669, 1, AsnSecondaryAuthReq, AsnSecondaryAuthRsp, OnMsgDispatchHandle)                 \
  X(2070, 1, AsnCltToSvrSuperaddQryReqStruct, AsnSvrToCltQryRespStruct, OnMsgDispatchHandle)                        \
  X(2150, 1, AsnEmfCltToSvrExecAlmSyncStruct, AsnYkalError, OnMsgDispatchHandle)                                    \
  X(2157, 1, AsnOtherToSvrQryAlmEventReq, AsnSvrToOtherQryResp, OnMsgDispatchHandle)                                \
  X(2158, 1, AsnOtherToSvrQryAlmEventReq, AsnSvrToOtherQryResp, OnMultiPkgMsgDispatchHandle)                        \
  X(2159, 1, AsnOtherToSvrQryAlmEventReq, AsnSvrToOtherQryResp, OnMsgDispatchHandle)                                \
  X(2167, 1, AsnCltToSvrGetTrapServerReq, AsnCltToSvrGetTrapServerResp, OnMsgDispatchHandle)                        \
  X(2255, 1, AsnAppToFaultRegistTrapList, AsnAppToFaultRegistTrapResp, OnMsgDispatchHandle)                         \
  X(2170, 1, AsnCltToSvrGetSnmpDevTrapReceiverBindReq, AsnSvrToCltSnmpDevTrapReceiverBindResp, OnMsgDispatchHandle) \
  X(2171, 1, AsnCltToSvrSetSnmpDevTrapReceiverBindReq, AsnYkalError, OnMsgDispatchHandle)                           \
  X(2249, 1, AsnOtherToSvrFaultRptList, AsnSvrFaultToOtherAckRsp, OnMsgDispatchHandle)                              \
  X(2250, 1, AsnOtherToFMRegisteEFDList, AsnOtherToFMRegisteResp, OnMsgDispatchHandle)                              \
  X(2270, 1, AsnSendMsgToTrapDllReq, NONE, OnMsgDispatchHandle)                                                     \
  X(4504, 1, AsnNBGetAlmsConReq, AsnNBGetCurAlmsCountRsp, OnMsgDispatchHandle)                                      \
  X(4505, 1, AsnNBGetAlmsConReq, AsnForwardFaultRptList, OnMsgDispatchHandle)                                       \
  X(4506, 1, AsnNBOperateFaultStrcReq, AsnNBOperateFaultStrcRsp, OnMsgDispatchHandle)                               \
  X(4507, 1, AsnNBOperateFaultStrcReq, AsnNBOperateFaultStrcRsp, OnMsgDispatchHandle)                               \
  X(4508, 1, AsnNBShieldAlmsReq, AsnRespResult, OnMsgDispatchHandle)                                                \
  X(4509, 1, AsnNBShieldAlmsReq, AsnRespResult, OnMsgDispatchHandle)                                                \
  X(4515, 1, AsnOtherToFMRegisteEFDList, AsnOtherToFMRegisteResp, OnMsgDispatchHandle)                              \
  X(4525, 1, AsnOtherOperateFaultStrcReq, AsnYkalError, OnMsgDispatchHandle)                                        \
  X(4526, 1, AsnOtherToSvrQryAlmOptionalReq, AsnOtherToSvrQryAlmOptionalRsp, OnMultiPkgMsgDispatchHandle)           \
  X(4530, 1, AsnNBOperateFaultStrcReq, AsnNBOperateFaultStrcRsp, OnMsgDispatchHandle)                               \
  X(4532, 1, AsnUpdateAlmInfo, AsnYkalError, OnMsgDispatchHandle)                                                   \
  X(4534, 100, AsnOtherToSvrFaultRptReqList, NONE, OnMsgDispatchHandle)                                             \
  X(4545, 1, AsnOtherOperateFaultStrcReq, AsnYkalError, OnMsgDispatchHandle)                                        \
  X(4558, 1, AsnAPPToYkalFDNDevSNStrc, AsnYkalToAPPRecvAlmByFdnDevSnRespStrc, OnMsgDispatchHandle)                  \
  X(4651, 1, AsnAlarmRedefineOperationReq, AsnAlarmRedefineOperationRsp, OnMsgDispatchHandle)                       \
  X(4652, 1, AsnNBQryAlmExpOptionalReq, AsnNBQryAlmExpOptionalRsp, OnMsgDispatchHandle)                             \
  X(4653, 1, AsnNBGetAlmsConReq, AsnRespResult, OnMsgDispatchHandle)                                                \
  X(4654, 1, AsnNBGetAlmsSerialNumReq, AsnNBGetAlmsSerialNumRsp, OnMsgDispatchHandle)                               \
  X(4655, 1, AsnNBGetAlmsBySerialNumReq, AsnNBGetAlmsBySerialNumRsp, OnMsgDispatchHandle)                           \
  X(4656, 1, AsnNBQryCorAlmsBySerialNoReq, AsnNBQryCorAlmsBySerialNoRsp, OnMsgDispatchHandle)

class AsnType;

namespace relaywick_msg {

typedef AsnType* (*Factory)();

template <class T>
AsnType* Make() {
  return new T();
}

struct Command {
  unsigned code;
  unsigned char taskMgr;
  Factory req;
  Factory rsp;  // null: the command has no response
};

// Every command of the table, in table order; `count` receives their number.
const Command* Commands(size_t& count);
// The command of a code, or null.
const Command* FindCommand(unsigned code);

}  // namespace relaywick_msg
