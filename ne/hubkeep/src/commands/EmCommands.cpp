// EM groups and EM processes of the management-centre database, and the
// database settings handed to server processes with their passwords
// RSA-encrypted under the system key pair.
#include <algorithm>
#include <map>
#include <string>

#include "AutoPassword.h"
#include "CAsnCmd.h"
#include "CMCStoreProc.h"
#include "CmdMSG.h"
#include "GetProcTypeListByCmd.h"
#include "HubkeepCommands.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepSettings.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "securec.h"
#include "SysConfigureWrap.h"
#include "TRsaAlgorithm.h"
#include "quillet.h"
#include "serviceinfo.h"
#include "udao.h"

namespace Hubkeep {

using namespace asn_frame;

namespace {

constexpr uint32_t ERR_TYPE_ZERO = 0x4101F004;
constexpr uint32_t ERR_NO_TARGET_ASKED = 0x4101F000;

template <class List>
void AppendProc(List& list, uint16_t type, uint16_t handle) {
  AsnFrameProcID* p = list.Append();
  p->procType = type;
  p->procHandle = handle;
}

void Wipe(std::string& s) { SecureWipe(s); }

}  // namespace

void OnAsnCmd_1134595(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(1134595);
  RegisterRequestSender(task);
  auto* rsp = static_cast<AsnGetAllEMGroupRsp*>(rspT);
  rsp->result = 0;
  std::vector<CMCStoreProc::s_AllEMGroup> groups;
  uint32_t rc = CMCStoreProc::GetAllEMGroup(groups);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[TECMDCODE_GET_ALLEMGROUP]", "GetAllEMGroup", static_cast<int>(rc));
    rsp->result = rc;
    return;
  }
  for (const auto& g : groups) {
    AsnEMGroup* e = rsp->allEMGroup.Append();
    e->owner->procType = g.emProc.procType;
    e->owner->procHandle = g.emProc.procHandle;
    for (const auto& m : g.memberProcs) AppendProc(e->assoProc, m.procType, m.procHandle);
    for (const auto& p : g.publicProcs) AppendProc(e->assoProc, p.procType, p.procHandle);
  }
  rsp->result = 0;
}

void OnAsnCmd_4193222(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193222);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetDyncTargetReq*>(reqT);
  auto* rsp = static_cast<AsnGetDyncTargetRsp*>(rspT);
  rsp->errCode = 0;
  const uint32_t code = static_cast<uint32_t>(req->cmdCode.Value());
  uint16_t type = static_cast<uint16_t>(req->procType.Value());
  if (code == 0 && type == 0) {
    rsp->errCode = ERR_NO_TARGET_ASKED;
    return;
  }
  if (type == 0) {
    // The first process type serving the command; the others are not used.
    std::vector<uint16_t> types;
    const int rc = GetProcTypeListByCmd(types, code);
    if (rc != 0) {
      rsp->errCode = static_cast<uint32_t>(rc);
      return;
    }
    if (types.empty()) return;
    type = types.front();
  }
  std::vector<CMCStoreProc::s_ProcInfo> procs;
  uint32_t rc = CMCStoreProc::GetEMProcByProcType(type, procs);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[OnAsnCmd (TECMDCODE_GET_DYNCTARGET)]", "GetEMProcByProcType",
                  static_cast<int>(rc));
    rsp->errCode = rc;
    return;
  }
  for (const auto& p : procs) {
    if (p.procType == 0) {
      rsp->errCode = ERR_TYPE_ZERO;
      return;
    }
    AppendProc(rsp->procIDList, p.procType, p.procHandle);
  }
  rsp->errCode = 0;
}

void OnAsnCmd_4193223(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193223);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetEmProcByProcTypeReq*>(reqT);
  auto* rsp = static_cast<AsnGetEmProcByProcTypeRsp*>(rspT);
  rsp->errCode = 0;
  const uint16_t type = static_cast<uint16_t>(req->procType.Value());
  if (type == 0) return;
  std::vector<CMCStoreProc::s_ProcInfo> procs;
  uint32_t rc = CMCStoreProc::GetEMProcByProcType(type, procs);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[OnAsnCmd (TECMDCODE_GET_EMPROC_BY_PROCTYPE)]", "GetEMProcByProcType",
                  static_cast<int>(rc));
    rsp->errCode = rc;
    return;
  }
  std::vector<CMCStoreProc::s_ProcInfo> seen;
  for (const auto& p : procs) {
    if (p.procType == 0) {
      rsp->errCode = ERR_TYPE_ZERO;
      return;
    }
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
    seen.push_back(p);
    AppendProc(rsp->procIDList, p.procType, p.procHandle);
  }
  rsp->errCode = 0;
}

// The public EM processes registered for the owner EM process, as the rows
// give them (signed 32-bit numbers).
void GetPublicEMProcByOwner(const AsnFrameProcID& req, AsnFrameProcIDList& rsp) {
  const int32_t procType = static_cast<int32_t>(req.procType.Value());
  const int32_t procHandle = static_cast<int32_t>(req.procHandle.Value());
  const std::string context = "select publicEMProcType, publicEMProcHandle from " +
                              Plinth::CombineDbNameObject("MCDB", "tbl_RegPublicEMProcTable") +
                              " where ownerEMProcType = " + std::to_string(procType) +
                              " and ownerEMProcHandle = " + std::to_string(procHandle);
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st;
  if (IsEnableXDAOCode()) {
    dao::CParamSet p;
    p.Set("in_pReq_procHandle", dao::CParamValue(dao::CDbValue::Int(procHandle)));
    p.Set("in_pReq_procType", dao::CParamValue(dao::CDbValue::Int(procType)));
    st = s.Select("Hubkeep::GlobalDAO::OnAsnCmd_11534345__ExecSql", p, r);
  }
  int64_t err = Plinth::GetDBErrCode(st, context.c_str());
  if (err != 0) {
    Plinth::TraceError(static_cast<uint64_t>(err), "getpubemByOwner failed! DB OperFailed! errcode = %d",
                       static_cast<int>(err));
    return;
  }
  while (r.FetchNextRow()) {
    int32_t t = 0, h = 0;
    r >> t >> h;
    AsnFrameProcID* e = rsp.Append();
    e->procType = t;
    e->procHandle = h;
  }
}

void OnAsnCmd_11534345(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534345);
  RegisterRequestSender(task);
  GetPublicEMProcByOwner(*static_cast<AsnFrameProcID*>(reqT), *static_cast<AsnFrameProcIDList*>(rspT));
}

void GetDBServerInfo(const AsnNameValue* req, AsnNameList& rsp) {
  AsnNameValue result;
  result.name = "iResult";
  if (req == nullptr) {
    result.value = "1";
    rsp.Append(result);
    return;
  }
  std::map<std::string, std::string> info;
  ZETOcommonWrap::SysConfigure conf;
  int rc = conf.getDBServerInfoByDBName(req->name.str(), info);
  if (rc != 0) {
    Plinth::Trace("getDBServerInfoByDBName failed, error: %d", rc);
    result.value = std::to_string(rc).c_str();
    rsp.Append(result);
    return;
  }
  result.value = "0";
  rsp.Append(result);
  for (auto& [name, value] : info) {
    AsnNameValue* e = rsp.Append();
    e->name = name.c_str();
    if (name != "password" && name != "adminPassword") {
      e->value.Set(value);
      continue;
    }
    AutoPassword plain, cipher;
    plain.Set(value.data(), static_cast<uint32_t>(value.size()));
    int erc = TRsaAlgorithm::encrypt(plain, cipher);
    if (erc != 0) {
      Plinth::Trace("error to call TRsaAlgorithm::encrypt, error: %d", erc);
      continue;
    }
    std::string text(cipher.GetData() != nullptr ? cipher.GetData() : "", cipher.GetLength());
    e->value.Set(text);
    Wipe(text);
  }
  for (const char* k : {"user", "password", "adminUser", "adminPassword"}) Wipe(info[k]);
}

void OnAsnCmd_4193200(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193200);
  if (!FromServer(4193200, task)) return;
  GetDBServerInfo(static_cast<AsnNameValue*>(reqT), *static_cast<AsnNameList*>(rspT));
}

// The subsystem names of a process (or of every service), from the service
// monitor (3006).
void OnAsnCmd_11534350(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11534350);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnFrameProcID*>(reqT);
  auto* rsp = static_cast<AsnDeployed*>(rspT);
  const uint16_t type = static_cast<uint16_t>(req->procType.Value());
  const uint16_t handle = static_cast<uint16_t>(req->procHandle.Value());
  asn_serviceinfo::AsnGetServiceInfoReq sreq;
  sreq.iUserID = 0;
  sreq.appName = "";
  asn_serviceinfo::AsnGetServiceInfoRsp srsp;
  int rc = CAsnPhyCmd::Exec(4193243, sreq, srsp, CProcID(3006, 0), kRelayTimeoutSeconds, 0, 0);
  if (rc != 0 || srsp.iResult.Value() != 0) {
    Plinth::Trace("FRAMECMDCODE_GET_SUBSYSTEM_INFORMATION  Get failed. msg error=%d.", rc);
    rsp->moudles.Append(AsnOcts("LoadInstallSummaryFileInNegmc_error"));
    return;
  }
  if (type != 0) {
    std::string last;
    for (const asn_serviceinfo::AsnServiceInfo& svc : srsp.serviceInfoList) {
      last = svc.subSystem.str();
      for (const asn_serviceinfo::AsnProcessInfo& p : svc.processInfoList) {
        const uint16_t ph = static_cast<uint16_t>(p.processHandle.Value());
        if (static_cast<uint16_t>(p.processID.Value()) == type && (ph == handle || ph == 0 || ph > 10000)) {
          rsp->moudles.Append(AsnOcts(last));
          Plinth::Trace("For cloud version: ProcInfo[%d,%d] 's subsystem is %s.", type, handle, last.c_str());
          return;
        }
      }
    }
    rsp->moudles.Append(AsnOcts("notFindInstallSummaryFile"));
    Plinth::Trace("For cloud version: ProcInfo[%d,%d] 's subsystem is %s.", type, handle, last.c_str());
    return;
  }
  std::string all;
  for (const asn_serviceinfo::AsnServiceInfo& svc : srsp.serviceInfoList) {
    rsp->moudles.Append(AsnOcts(svc.subSystem.str()));
    all += svc.subSystem.str() + ",";
  }
  Plinth::Trace("For cloud version: all subsystem is %s.", all.c_str());
}

}  // namespace Hubkeep
