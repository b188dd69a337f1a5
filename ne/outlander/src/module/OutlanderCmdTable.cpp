// The module object's registration and the nine commands, registered when the
// library loads, in this order, all on task manager 10.
#include "OnAsnCmdRecvLog.h"
#include "OutlanderCommands.h"
#include "OutlanderDeploy.h"
#include "OutlanderModule.h"
#include "OutlanderServiceInfo.h"
#include "RelaywickAlarmReport.h"
#include "ZetoCmdRegistration.h"
#include "ZetoTaskCreator.h"
#include "asnemsif.h"
#include "qinventoryne.h"
#include "qinvinterfaceop.h"
#include "serviceinfo.h"

namespace {

// The receipt log, then the handler.
template <unsigned long Code, void (*Work)(AsnType*, AsnType*, ZetoGnlTask*)>
void Logged(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  // The code is a template argument because the handler's parameters do not carry it. Each
  // instantiation is thus a plain function with the handler's own signature, which the
  // registration can take in its place.
  OnAsnCmdRecvLog(Code);
  Work(req, rsp, task);
}

struct ModuleRegistrar {
  // The manager is given the address of this member, so the registrar must live as long as the
  // registration does; its destructor withdraws the module before the member is destroyed.
  outlander module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
// Objects in one source file are constructed in order of definition and destroyed in reverse, so
// the module is registered before the commands below and unregistered after their objects are
// gone.
ModuleRegistrar g_module;

// Only the code, the two message factories and the handler vary; the task manager, the task
// factory and the last flag are the same for all commands.
#define OUTLANDER_CMD(var, code, req, rsp, handler) \
  CRegisterAsnCmd_WhenLoadModule var(code, req, rsp, OUTLANDER_TASK_MGR, &CreateGnlTask, handler, false)

OUTLANDER_CMD(g_neInfo, OUTLANDER_CMD_GET_NE_INFO, &ZetoMakeAsn<qinventoryne::QAsnGetNEInfoReq>,
              &ZetoMakeAsn<qinventoryne::QAsnGetNEInfoRsp>, &OnGetNEInfo);
OUTLANDER_CMD(g_neState, OUTLANDER_CMD_GET_NE_STATE, &ZetoMakeAsn<qinventoryne::QAsnGetNEStateReq>,
              &ZetoMakeAsn<qinventoryne::QAsnGetNEStateRsp>, &OnGetNEState);
// The parentheses around the handler are required: without them the preprocessor would take the
// comma between the template arguments as a separator and see six macro arguments instead of five.
OUTLANDER_CMD(g_portDetail, OUTLANDER_CMD_GET_PORT_DETAIL, &ZetoMakeAsn<qinvinterfaceop::QAsnGetPortDetailInfoReq>,
              &ZetoMakeAsn<qinvinterfaceop::QAsnGetPortDetailInfoRsp>,
              (&Logged<OUTLANDER_CMD_GET_PORT_DETAIL, &OnGetPortDetailInfo>));
OUTLANDER_CMD(g_portStatus, OUTLANDER_CMD_GET_PORT_STATUS, &ZetoMakeAsn<qinvinterfaceop::QAsnGetPortStatusReq>,
              &ZetoMakeAsn<qinvinterfaceop::QAsnGetPortStatusRsp>, &OnGetPortStatus);
// A null response factory marks a command without a response message; the alarm command below is
// registered in the same way.
OUTLANDER_CMD(g_ipIfTab, OUTLANDER_CMD_NEIPIFTAB_NOTIFY, &ZetoMakeAsn<AsnNotifyEmsNEIPIfTab>, nullptr,
              (&Logged<OUTLANDER_CMD_NEIPIFTAB_NOTIFY, &OnNotifyNEIPIfTab>));
OUTLANDER_CMD(g_alarm, OUTLANDER_CMD_FORWARD_ALM_EVENT, &ZetoMakeAsn<AsnForwardFaultRptList>, nullptr,
              (&Logged<OUTLANDER_CMD_FORWARD_ALM_EVENT, &OnForwardAlarmEvent>));
OUTLANDER_CMD(g_neList, OUTLANDER_CMD_QUERY_NE_LIST, &ZetoMakeAsn<q_nedeployment::QAsnQueryNEListReq>,
              &ZetoMakeAsn<q_nedeployment::QAsnQueryNEListRsp>, &OnQueryNEList);
OUTLANDER_CMD(g_partition, OUTLANDER_CMD_CHECK_PARTITION, &ZetoMakeAsn<q_nedeployment::QAsnCheckPartitionRuleReq>,
              &ZetoMakeAsn<q_nedeployment::QAsnCheckPartitionRuleRsp>, &OnCheckPartitionRule);
// Unlike the two notifications above that have no response, this one needs a response factory.
OUTLANDER_CMD(g_serviceInfo, OUTLANDER_CMD_NOTIFY_SERVICE_INFO, &ZetoMakeAsn<asn_serviceinfo::AsnNotifyServiceInfoReq>,
              &ZetoMakeAsn<asn_serviceinfo::AsnNotifyServiceInfoRsp>, &OnNotifyServiceInfo);

}  // namespace

// One exported marker function per served code.
ZETO_CMD_MARKER(2621458)
ZETO_CMD_MARKER(2621476)
ZETO_CMD_MARKER(11535935)
ZETO_CMD_MARKER(11535936)
ZETO_CMD_MARKER(TOPO_CMD_NEIPIFTAB_NOTIFY)
ZETO_CMD_MARKER(FAULT_CMD_FORWARD_ALM_EVENT)
ZETO_CMD_MARKER(11534343)
ZETO_CMD_MARKER(11534342)
ZETO_CMD_MARKER(4193244)
