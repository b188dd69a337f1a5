#include "WardenForward.h"

#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "DevOperLogGuard.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "MapWright.h"
#include "NEP.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "RelaywickCommon.h"
#include "SshFingerprintStore.h"
#include "StrUID.h"
#include "WardenDevice.h"
#include "WardenGatehouse.h"
#include "WardenLink.h"
#include "WardenRights.h"
#include "ZetoTask.h"
#include "asnemsif.h"
#include "asntopo.h"

namespace Warden {

namespace {

constexpr unsigned long kRefresh = 104, kZoneQuery = 52, kZoneSet = 96, kDelete = 103, kDeleteByIp = 161,
                        kLinkCreated = 90, kLinkDeleted = 92, kResAttr = 184, kSnmpChanged = 93;

// The texts of one waiting command.
struct WaitTexts {
  const char* ownerFailed;
  const char* before;
  const char* failed;
  const char* forwarded;
};

// Owner look-up and forward of a waiting command; the error goes to `err`.
void ForwardWaiting(unsigned long code, uint32_t devId, const AsnType* req, AsnType* rsp, AsnInt& err,
                    const WaitTexts& t) {
  CProcID owner(0, 0);
  int rc = NEP::GetDevOwner(owner, devId);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), t.ownerFailed, rc);
    err.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    return;
  }
  Plinth::Trace(t.before, static_cast<int>(devId), owner.GetProcType(), owner.GetHandle());
  rc = CAsnPhyCmd::Exec(code, req, rsp, owner, kForwardTimeout, 0, 0);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), t.failed, rc);
    err.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    return;
  }
  Plinth::Trace(t.forwarded, static_cast<int>(devId), owner.GetProcType(), owner.GetHandle());
}

void SendOneWay(unsigned long code, const AsnType& req, const CProcID& owner) {
  auto* cmd = new CAsnPhyCmd(code, &req, owner, kForwardTimeout, 0, 0);
  cmd->Send(nullptr);
  cmd->Destroy();
}

// The current message of the task (or of the calling thread).
CmdMSG* CurrentMsg(ZetoGnlTask* task) { return task != nullptr ? task->GetCurrReqMsg() : ZetoMsgCurrent(); }

// The name of a device whose delete found no owner, for its operation log.
std::string DeviceName(uint32_t devId) {
  std::string name;
  MapWright::GetNameByDevidFromTopo(static_cast<int>(devId), name);
  return name;
}

}  // namespace

void OnAsnCmd_TOPO_CMD_REFRESH_NODE_STATUS(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnRefreshDevReq*>(req);
  auto* s = dynamic_cast<AsnTopoRespMsg*>(rsp);
  if (r == nullptr || s == nullptr) return;
  ForwardWaiting(kRefresh, static_cast<uint32_t>(r->iDevID.Value()), r, s, s->iReturnCode,
                 {"Error: When gatehouse forward refresh node status message, get device Owner ProcID failed! "
                  "ErrorCode=%d",
                  "Info: Gatehouse get refresh node(DevID=%d) NEMgr[PID=%d, PHD=%d].",
                  "Error: When gatehouse forward refresh node status message failed! ErrorCode=%d",
                  "Info: Gatehouse forward refresh node(DevID=%d) request to NEMgr[PID=%d, PHD=%d]."});
}

void OnAsnCmd_52(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnQueryDevZoneInfoReq*>(req);
  auto* s = dynamic_cast<AsnQueryDevZoneInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  if (r->Count() != 1) {
    Plinth::Trace("Error: Query device zone info, can not support multiple device.");
    s->iResult.Set(kBadInput);
    return;
  }
  ForwardWaiting(kZoneQuery, static_cast<uint32_t>(r->At(0)->Value()), r, s, s->iResult,
                 {"Error: When gatehouse forward query device zone info message, get device Owner ProcID failed! "
                  "ErrorCode=%d",
                  "Info: Gatehouse get query zone info(DevID=%d) NEMgr[PID=%d, PHD=%d].",
                  "Error: When gatehouse forward query device zone info message failed! ErrorCode=%d",
                  "Info: Gatehouse forward query zone info(DevID=%d) request to NEMgr[PID=%d, PHD=%d]."});
}

void OnAsnCmd_TOPO_CMD_UPDATE_ZONEINFO_BY_EMS(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnUpdateDevZoneInfoReq*>(req);
  auto* s = dynamic_cast<AsnResultRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  if (r->oDevZonInfo.get() == nullptr) {
    Plinth::Trace("Error: Set device zone info, gatehouse receive a null zone info.");
    s->result.Set(kBadInput);
    return;
  }
  ForwardWaiting(kZoneSet, static_cast<uint32_t>(r->oDevZonInfo->iDevID.Value()), r, s, s->result,
                 {"Error: When gatehouse forward set device zone info message, get device Owner ProcID failed! "
                  "ErrorCode=%d",
                  "Info: Gatehouse get set device zone info(DevID=%d) NEMgr[PID=%d, PHD=%d].",
                  "Error: When gatehouse forward set device zone info message failed! ErrorCode=%d",
                  "Info: Gatehouse forward set device zone info(DevID=%d) request to NEMgr[PID=%d, PHD=%d]."});
}

void OnAsnCmd_TOPO_CMD_DEL_DEV(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<AsnDelDevReq*>(req);
  auto* s = dynamic_cast<AsnTopoRespMsg*>(rsp);
  if (r == nullptr || s == nullptr) return;
  CmdMSG* msg = CurrentMsg(task);
  if (msg == nullptr) {
    Plinth::Trace("Error: Gatehouse get Delete device request message failed, message is NULL!");
    s->iReturnCode.Set(kNoMessage);
    return;
  }
  asn_gatehouse::AsnGATEHOUSEDelSnmpDevReq wrapper;
  *wrapper.pDelDevReq = *r;
  asn_gatehouse::AsnTolvaClientHandle* h = wrapper.pClientHandle.GetOrCreate();
  h->iIP.Set(static_cast<long long>(Plinth::getClientIP()));
  h->iProcID.Set(msg->m_usSrcProcId);
  h->iProcHandle.Set(msg->m_usSrcHandle);
  h->iDeskID.Set(msg->m_usSrcDeskId);

  const uint32_t devId = static_cast<uint32_t>(r->iDevID.Value());
  CProcID owner(0, 0);
  int rc = NEP::GetDevOwner(owner, devId);
  if (rc != 0) {
    // The failed operation log is written as this step ends.
    DevOperLogGuard log(CurrentMsg(task), &rc, DeviceName(devId));
    s->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    Plinth::TraceError(static_cast<uint64_t>(rc), "get device Owner ProcID failed! ErrorCode=%d, proc:%d, Handle:%d",
                       rc, owner.GetProcType(), owner.GetHandle());
    return;
  }
  Plinth::Trace("Info: Gatehouse get delete device(DevID=%ld) NEMgr[PID=%d, PHD=%d].", static_cast<long>(devId),
                owner.GetProcType(), owner.GetHandle());
  rc = CAsnPhyCmd::Exec(kDelete, &wrapper, s, owner, kDeleteTimeout, 0, 0);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), "forward delete device message failed! ErrorCode=%d, proc:%d, handle:%d",
                       rc, owner.GetProcType(), owner.GetHandle());
    s->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    return;
  }
  Plinth::Trace("Info: Gatehouse forward delete device(DevID=%ld) request to NEMgr[PID=%d, PHD=%d].",
                static_cast<long>(devId), owner.GetProcType(), owner.GetHandle());
  // The owner's fingerprints go only once the owner has deleted the device:
  // a refused delete keeps the device and so its host keys.
  if (s->iReturnCode.Value() == 0) OnDelDev(static_cast<int32_t>(devId));
}

void OnAsnCmd_TOPO_CMD_DELETE_DEV_BY_IPADDR(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  auto* r = dynamic_cast<AsnTopoIfDelDevByIPAddrReq*>(req);
  auto* s = dynamic_cast<AsnTopoRespMsg*>(rsp);
  if (r == nullptr || s == nullptr) return;
  if (r->Count() == 0) {
    Plinth::Trace("TOPO_CMD_DELETE_DEV_BY_IPADDR: pReq->Curr() is NULL.");
    s->iReturnCode.Set(kNoAddress);
    return;
  }
  const std::string ip = r->At(0)->str();
  uint32_t devId = 0;
  int rc = MapWright::RestGetDevIDByDevIP(ip, devId);
  if (rc != 0) {
    s->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    return;
  }
  if (unsigned int right = TopoDeleteNECheckRight(devId); right != 0) {
    s->iReturnCode.Set(static_cast<long long>(right));
    return;
  }
  CProcID owner(0, 0);
  rc = NEP::GetDevOwner(owner, devId);
  if (rc != 0) {
    DevOperLogGuard log(CurrentMsg(task), &rc, DeviceName(devId));
    s->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    Plinth::TraceError(static_cast<uint64_t>(rc),
                       "Error: When gatehouse forward delete device by IP message, get device Owner ProcID failed! "
                       "ErrorCode=%d",
                       rc);
    return;
  }
  Plinth::Trace("Info: Gatehouse get delete device(IP=%s) by IP NEMgr[PID=%d, PHD=%d].", ip.c_str(),
                owner.GetProcType(), owner.GetHandle());
  rc = CAsnPhyCmd::Exec(kDeleteByIp, r, s, owner, kForwardTimeout, 0, 0);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), "Error: When gatehouse forward delete device by IP message failed! ErrorCode=%d",
                       rc);
    s->iReturnCode.Set(static_cast<long long>(static_cast<unsigned int>(rc)));
    return;
  }
  Plinth::Trace("Info: Gatehouse forward delete device(name=%s) by IP request to NEMgr[PID=%d, PHD=%d].", ip.c_str(),
                owner.GetProcType(), owner.GetHandle());
}

void OnAsnCmd_TOPO_CMD_NOTIFY_CREATED_LINK(AsnType* req, AsnType*, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnLinkPort*>(req);
  if (r == nullptr) return;
  const std::string obj = r->strObjID.str();
  const uint32_t devId = static_cast<uint32_t>(std::strtol(obj.c_str(), nullptr, 10));
  CProcID owner(0, 0);
  const int rc = NEP::GetDevOwner(owner, devId);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc),
                       "Error: When gatehouse forward create link message, get device Owner ProcID failed! ErrorCode=%d",
                       rc);
    return;
  }
  Plinth::Trace("Info: Gatehouse get set create link(DevID=%d) NEMgr[PID=%d, PHD=%d].", static_cast<int>(devId),
                owner.GetProcType(), owner.GetHandle());
  SendOneWay(kLinkCreated, *r, owner);
  Plinth::Trace("Info: Gatehouse forward create link (DevID=%d) request to NEMgr[PID=%d, PHD=%d].",
                static_cast<int>(devId), owner.GetProcType(), owner.GetHandle());
}

void OnAsnCmd_TOPO_CMD_NOTIFY_DELETED_LINK(AsnType* req, AsnType*, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnEmsIfDelLinkReq*>(req);
  if (r == nullptr) return;
  if (r->oLinkSet.Count() < 1) {
    Plinth::Trace("Error: Gatehouse receive a delete link request, but link set is null.");
    return;
  }
  std::list<NEP::CNEMgrSvr> servers;
  const int rc = NEP::GetNEMgrSvrList(servers, 0, 255);
  if (rc != 0) {
    Plinth::TraceError(static_cast<uint64_t>(rc), "delete link message, get device Owner ProcID List failed! ErrorCode=%d",
                       rc);
    return;
  }
  for (const NEP::CNEMgrSvr& s : servers) SendOneWay(kLinkDeleted, *r, s.m_procID);
}

void OnAsnCmd_TOPO_CMD_UPDATEATTR_RES_SEND2NB(AsnType* req, AsnType*, ZetoGnlTask*) {
  auto* r = dynamic_cast<AsnResourceNotifyList*>(req);
  if (r == nullptr) return;
  std::map<CProcID, std::unique_ptr<AsnResourceNotifyList>> groups;
  long devId = 0;
  for (unsigned long i = 0; i < r->Count(); ++i) {
    const AsnResourceNotify& n = *r->At(i);
    Plinth::StrUIDParser parser;
    if (!parser.Parse(n.resDN.str().c_str())) {
      Plinth::Trace("!oParser.Parse(oAsnResID)");
      return;
    }
    // A notice without an "NE" pair keeps the device of the one before.
    parser.GetValue(devId, "NE");
    CProcID owner(0, 0);
    const int rc = NEP::GetDevOwner(owner, static_cast<uint64_t>(static_cast<uint32_t>(devId)));
    if (rc != 0) {
      Plinth::TraceError(static_cast<uint64_t>(rc),
                         "Error: When gatehouse forward update res attr message, get device Owner ProcID failed! "
                         "ErrorCode=%d",
                         rc);
      continue;
    }
    Plinth::TraceInfo("Info: Gatehouse get update res attr(DevID=%d) NEMgr[PID=%d, PHD=%d].", static_cast<int>(devId),
                      owner.GetProcType(), owner.GetHandle());
    std::unique_ptr<AsnResourceNotifyList>& g = groups[owner];
    if (!g) g.reset(new AsnResourceNotifyList());
    g->Append(n);
  }
  for (const auto& g : groups) SendOneWay(kResAttr, *g.second, g.first);
}

void OnAsnCmd_TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED(AsnType* req, AsnType*, ZetoGnlTask*) {
  LogProcess::Debug("recieved TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED  in EMside ! ",
                    LocationInfo("warden_api", "OnAsnCmd_TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED", __LINE__));
  auto* r = dynamic_cast<AsnTopoIfRefreshDevSnmpParaReq*>(req);
  if (r == nullptr) return;
  std::map<CProcID, std::unique_ptr<AsnTopoIfRefreshDevSnmpParaReq>> groups;
  for (unsigned long i = 0; i < r->Count(); ++i) {
    const AsnInt* id = r->At(i);
    if (id == nullptr) break;
    const int devId = static_cast<int>(id->Value());
    CProcID owner(0, 0);
    const int rc = NEP::GetDevOwner(owner, static_cast<uint64_t>(static_cast<uint32_t>(devId)));
    if (rc != 0) {
      Plinth::TraceError(static_cast<uint64_t>(rc),
                         "TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED: get device Owner ProcID failed! nDevID=%d, ErrorCode=%d",
                         devId, rc);
      continue;
    }
    Plinth::Trace("TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED: nDevID=%d, NEMgr[PID=%d, PHD=%d].", devId, owner.GetProcType(),
                  owner.GetHandle());
    std::unique_ptr<AsnTopoIfRefreshDevSnmpParaReq>& g = groups[owner];
    if (!g) g.reset(new AsnTopoIfRefreshDevSnmpParaReq());
    g->Append(*id);
  }
  for (const auto& g : groups) SendOneWay(kSnmpChanged, *g.second, g.first);
}

}  // namespace Warden
