// The module object's registration and the nine commands, registered when the
// library loads, in this order, all on task manager 10.
#include "OnAsnCmdRecvLog.h"
#include "OutlanderCommands.h"
#include "OutlanderDeploy.h"
#include "OutlanderModule.h"
#include "RelaywickAlarmReport.h"
#include "ZetoTaskCreator.h"
#include "asnemsif.h"
#include "qinventoryne.h"
#include "qinvinterfaceop.h"
#include "serviceinfo.h"

namespace {

template <class T>
AsnType* Make() {
  return new T();
}

// The receipt log, then the handler.
template <unsigned long Code, void (*Work)(AsnType*, AsnType*, ZetoGnlTask*)>
void Logged(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(Code);
  Work(req, rsp, task);
}

struct ModuleRegistrar {
  outlander module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;

#define OUTLANDER_CMD(var, code, req, rsp, handler) \
  CRegisterAsnCmd_WhenLoadModule var(code, req, rsp, OUTLANDER_TASK_MGR, &CreateGnlTask, handler, false)

OUTLANDER_CMD(g_neInfo, OUTLANDER_CMD_GET_NE_INFO, &Make<qinventoryne::QAsnGetNEInfoReq>,
              &Make<qinventoryne::QAsnGetNEInfoRsp>, &OnGetNEInfo);
OUTLANDER_CMD(g_neState, OUTLANDER_CMD_GET_NE_STATE, &Make<qinventoryne::QAsnGetNEStateReq>,
              &Make<qinventoryne::QAsnGetNEStateRsp>, &OnGetNEState);
OUTLANDER_CMD(g_portDetail, OUTLANDER_CMD_GET_PORT_DETAIL, &Make<qinvinterfaceop::QAsnGetPortDetailInfoReq>,
              &Make<qinvinterfaceop::QAsnGetPortDetailInfoRsp>,
              (&Logged<OUTLANDER_CMD_GET_PORT_DETAIL, &OnGetPortDetailInfo>));
OUTLANDER_CMD(g_portStatus, OUTLANDER_CMD_GET_PORT_STATUS, &Make<qinvinterfaceop::QAsnGetPortStatusReq>,
              &Make<qinvinterfaceop::QAsnGetPortStatusRsp>, &OnGetPortStatus);
OUTLANDER_CMD(g_ipIfTab, OUTLANDER_CMD_NEIPIFTAB_NOTIFY, &Make<AsnNotifyEmsNEIPIfTab>, nullptr,
              (&Logged<OUTLANDER_CMD_NEIPIFTAB_NOTIFY, &OnNotifyNEIPIfTab>));
OUTLANDER_CMD(g_alarm, OUTLANDER_CMD_FORWARD_ALM_EVENT, &Make<AsnForwardFaultRptList>, nullptr,
              (&Logged<OUTLANDER_CMD_FORWARD_ALM_EVENT, &OnForwardAlarmEvent>));
OUTLANDER_CMD(g_neList, OUTLANDER_CMD_QUERY_NE_LIST, &Make<q_nedeployment::QAsnQueryNEListReq>,
              &Make<q_nedeployment::QAsnQueryNEListRsp>, &OnQueryNEList);
OUTLANDER_CMD(g_partition, OUTLANDER_CMD_CHECK_PARTITION, &Make<q_nedeployment::QAsnCheckPartitionRuleReq>,
              &Make<q_nedeployment::QAsnCheckPartitionRuleRsp>, &OnCheckPartitionRule);
OUTLANDER_CMD(g_serviceInfo, OUTLANDER_CMD_NOTIFY_SERVICE_INFO, &Make<asn_serviceinfo::AsnNotifyServiceInfoReq>,
              &Make<asn_serviceinfo::AsnNotifyServiceInfoRsp>, &OnNotifyServiceInfo);

}  // namespace

// One exported marker function per served code.
#define OUTLANDER_MARKER(name) \
  extern "C" __attribute__((visibility("default"))) void cmdcode___##name() {}
OUTLANDER_MARKER(2621458)
OUTLANDER_MARKER(2621476)
OUTLANDER_MARKER(11535935)
OUTLANDER_MARKER(11535936)
OUTLANDER_MARKER(TOPO_CMD_NEIPIFTAB_NOTIFY)
OUTLANDER_MARKER(FAULT_CMD_FORWARD_ALM_EVENT)
OUTLANDER_MARKER(11534343)
OUTLANDER_MARKER(11534342)
OUTLANDER_MARKER(4193244)
