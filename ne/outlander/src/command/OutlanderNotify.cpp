// Notifications: removed and changed interfaces of NEs become port events,
// alarms of foreign NEs become device-refresh requests (both only while no
// router management service is deployed), and service information keeps
// the router-deployed flag current. All three are notices between server
// processes: a user's is refused before it changes anything.
#include <string>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "OnAsnCmdRecvLog.h"
#include "OutlanderCommands.h"
#include "OutlanderPort.h"
#include "OutlanderServiceInfo.h"
#include "OutlanderUtil.h"
#include "RelaywickAlarmReport.h"
#include "ReliableEventProxy.h"
#include "SatchelCaller.h"
#include "TEAsnEventParam.h"
#include "TEEventMgrEx.h"
#include "TNOutlander.h"
#include "ThirdNeDBAccess.h"
#include "VUDOTrace.h"
#include "asnemsif.h"
#include "qcommon.h"
#include "qinvinterfacemodel.h"
#include "qinvinterfaceop.h"
#include "serviceinfo.h"

namespace {

// 0 when the notification came from a server process; a refusal is traced.
uint32_t CheckServerCaller(ZetoGnlTask* task, const char* what) {
  const uint32_t rc =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kServer));
  if (rc != 0) OutlanderTrace(1, "%s refused: not from a server process (0x%x)", what, rc);
  return rc;
}

// The port index of an interface of a notification.
void PortIndex(const IfInfo& info, qcommon::QAsnUniResID& index) {
  index.strFDN.Set(MakePortStrUID(info.iDevID, info.iIfIndex));
  index.strMOC.Set("PP");
  index.neID.Set(static_cast<long long>(info.iDevID));
}

// A refresh of the NE by the device-refresh service; no answer is awaited.
void SendRefresh(int neId, bool dump) {
  AsnRefreshDevReq req;
  req.iUserID.Set(0);
  req.iDevID.Set(static_cast<long long>(neId));
  req.strDevName.Set(std::string());
  if (dump) OutlanderDumpToDefault(&req);
  CAsnPhyCmd cmd(OUTLANDER_CMD_REFRESH_DEV, &req, CProcID(OUTLANDER_REFRESH_PROC, 0), 30, 0, 0);
  cmd.Send(nullptr);
}

}  // namespace

void OnNotifyNEIPIfTab(AsnType* req, AsnType*, ZetoGnlTask* task) {
  if (CheckServerCaller(task, "interface notification") != 0) return;
  auto* r = dynamic_cast<AsnNotifyEmsNEIPIfTab*>(req);
  if (r == nullptr) return;
  if (TNOutlander::Instance().IsRouterDeployed()) return;
  if (r->lstDelIPIfTab.Count() > 0) {
    qinvinterfaceop::QAsnDeletePortInfoRpt rpt;
    for (unsigned long i = 0; i < r->lstDelIPIfTab.Count(); ++i) {
      IfInfo info;
      ConvertEmsIfTab(*r->lstDelIPIfTab.At(i), info);
      PortIndex(info, *rpt.portIndexList.Append());
    }
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    if (proxy == nullptr || proxy->Send(OUTLANDER_EVT_DELETE_PORT, rpt) != 0)
      VUDO_util::TETrace("call VUDO_util::ReliableEventProxy::Instance()->Send failed.");
  }
  if (r->lstUpdIPIfTab.Count() > 0) {
    OutlanderDumpToDefault(r);
    qinvinterfaceop::QAsnPortStatusChgRpt rpt;
    for (unsigned long i = 0; i < r->lstUpdIPIfTab.Count(); ++i) {
      IfInfo info;
      ConvertEmsIfTab(*r->lstUpdIPIfTab.At(i), info);
      qinvinterfacemodel::QAsnPortOAMStatus* st = rpt.portStatusList.Append();
      PortIndex(info, *st->portIndex);
      st->adminStatus.Set(static_cast<long long>(info.iIfAdminStat));
      st->operateStatus.Set(static_cast<long long>(info.iIfOperStat));
      st->deployStatus.Set(0);
    }
    if (TEEventMgrEx* events = TEEventMgrEx::Instance())
      events->PostEvent(OUTLANDER_EVT_PORT_STATUS, 0, new TEAsnEventParam(rpt));
  }
}

void OnForwardAlarmEvent(AsnType* req, AsnType*, ZetoGnlTask* task) {
  if (CheckServerCaller(task, "alarm forwarding") != 0) return;
  auto* r = dynamic_cast<AsnForwardFaultRptList*>(req);
  if (r == nullptr) return;
  if (TNOutlander::Instance().IsRouterDeployed()) return;
  for (unsigned long i = 0; i < r->Count(); ++i) {
    const AsnForwardFaultRptStrc& alarm = *r->At(i);
    const long long sn = alarm.lSerialNo.Value();
    const long long id = alarm.sFaultID.Value();
    if (alarm.strFdn.Len() == 0 || alarm.strPara.Len() == 0 || alarm.strHostIP.Len() == 0)
      OutlanderTrace(1, "[FAULT_CMD_FORWARD_ALM_EVENT]Thirdmgr: receive alarm point is null");
    const std::string fdn = AsnOctsToString(alarm.strFdn);
    if (alarm.strHostIP.Len() == 0) {
      OutlanderTrace(1, "Thirdmgr: receive alarm. sn:%d, id:%d, fdn:%s, hostip is null", static_cast<int>(sn),
                     static_cast<int>(id), fdn.c_str());
      continue;
    }
    const std::string hostip = AsnOctsToString(alarm.strHostIP);
    OutlanderTrace(1, "Thirdmgr: receive alarm. sn:%d, id:%d, fdn:%s, hostip:%s", static_cast<int>(sn),
                   static_cast<int>(id), fdn.c_str(), hostip.c_str());
    ThirdNeDevInfo dev;
    const long rc = CThirdNeDBAccess::SelectDevFromDB(hostip, dev);
    if (rc != 0) {
      OutlanderTrace(1, "CThirdNeDBAccess::SelectDevFromDB failed. error. %d", static_cast<int>(rc));
      continue;
    }
    if (dev.iDevID == 0) {
      OutlanderTrace(1, "not found thirdne");
      continue;
    }
    SendRefresh(dev.iDevID, true);
  }
}

void OnNotifyServiceInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_NOTIFY_SERVICE_INFO);
  if (const uint32_t refused = CheckServerCaller(task, "service information"); refused != 0) {
    if (auto* a = dynamic_cast<asn_serviceinfo::AsnNotifyServiceInfoRsp*>(rsp)) a->iResult.Set(refused);
    return;
  }
  auto* r = dynamic_cast<asn_serviceinfo::AsnNotifyServiceInfoReq*>(req);
  if (r == nullptr) {
    OutlanderTrace(1, "AsnNotifyServiceInfoReq is null!");
    return;
  }
  OutlanderDumpToDefault(r);
  const long long type = r->type.Value();
  for (unsigned long i = 0; i < r->serviceInfoList.Count(); ++i) {
    if (AsnOctsToString(r->serviceInfoList.At(i)->appName) != OUTLANDER_ROUTER_APP) continue;
    if (type == 1) TNOutlander::Instance().AddRouterDeployed();
    if (type == 2) TNOutlander::Instance().DelRouterDeployed();
  }
}
