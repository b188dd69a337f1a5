// Which NE managers exist and what they are fit for: the selection for a new
// NE (2256899), the capacity-table lists (1134593, 2256909) and the overview
// (1134597).
#include <arpa/inet.h>

#include <algorithm>

#include "CmdMSG.h"
#include "HubkeepClients.h"
#include "HubkeepCommands.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepNemgrInfo.h"
#include "HubkeepNemgrState.h"
#include "NETPIsQuery.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"

namespace Hubkeep {

using namespace asn_frame;

namespace {

const char* const kUnknownHost = "UnknownHost";
constexpr uint32_t ERR_NO_PROCID = 0x4101F000;
constexpr uint32_t ERR_TYPE_ZERO = 0x4101F004;

struct Candidate {
  CProcID proc;
  uint32_t state = 0;
  uint64_t ip = 0;
  std::string host = kUnknownHost;
};

// The state of the process; an unknown process is entered with state 0.
uint32_t StateOrEnter(const CProcID& p) {
  uint32_t state = 0;
  uint64_t ip = 0;
  std::string host;
  if (!TNEMgrState::Instance()->GetNEMgrSvrState(p, state, ip, host)) {
    TNEMgrState::Instance()->SetNEMgrSvrState(p, 0, 0, kUnknownHost);
    state = 0;
  }
  return state;
}

// False when no entry could be appended.
bool AppendInst(AsnNemgrInstList& list, const CProcID& p, uint32_t state) {
  AsnNemgrInst* e = list.Append();
  if (e == nullptr) return false;
  e->procID->procType = p.GetProcType();
  e->procID->procHandle = p.GetHandle();
  e->svcState = state;
  return true;
}

// The NE managers that support the device type, running ones first.
unsigned long GetNEMgrSvrList(std::vector<Candidate>& out, uint64_t devType) {
  out.clear();
  std::vector<NETP::ProcInfo> procs;
  unsigned long rc = NETP::GetNEMgrListSupportDevTypeFromIS(devType, procs);
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[GetNEMgrSvrList]", "NETP::GetNEMgrListByDevTypeFromIS", static_cast<int>(rc));
    return rc;
  }
  std::vector<Candidate> all;
  for (const auto& p : procs) {
    Candidate c;
    c.proc = CProcID(p.procType, p.procHandle);
    if (!TNEMgrState::Instance()->GetNEMgrSvrState(c.proc, c.state, c.ip, c.host))
      TNEMgrState::Instance()->SetNEMgrSvrState(c.proc, 0, 0, kUnknownHost);
    all.push_back(c);
  }
  for (const auto& c : all)
    if (c.state == kStateRunning) out.push_back(c);
  for (const auto& c : all)
    if (c.state != kStateRunning) out.push_back(c);
  return 0;
}

}  // namespace

void OnAsnCmd_2256899(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(2256899);
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetNEMgrSupportDevTypeReq*>(reqT);
  auto* rsp = static_cast<AsnGetNEMgrSupportDevTypeRsp*>(rspT);
  rsp->errCode = 0;
  const std::string ip = req->ipAddr.get() != nullptr ? req->ipAddr.get()->str() : "";
  if (req->ipAddr.get() != nullptr) Plinth::Trace("TECMDCODE_GET_NEMGR_SUPPORT_DEV_TYPE ! IP = %s", ip.c_str());
  const uint64_t devType = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(req->devType.Value())));
  std::vector<Candidate> cands;
  unsigned long rc = GetNEMgrSvrList(cands, devType);
  Plinth::Trace("GetNEMgrSvrList ends, neMgrSvrList.size(): devType:%d, %d, iRet: %d",
                static_cast<int>(req->devType.Value()), static_cast<int>(cands.size()), static_cast<int>(rc));
  if (rc != 0) {
    rsp->errCode = static_cast<long long>(rc);
    return;
  }
  std::vector<CProcID> matches;
  if (req->ipAddr.get() != nullptr) {
    Plinth::Trace("TECMDCODE_GET_NEMGR_SUPPORT_DEV_TYPE. IP = %s", ip.c_str());
    in_addr a{};
    const uint32_t value = inet_pton(AF_INET, ip.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0xFFFFFFFFu;
    GetNeMgrListByPartitionRule(matches, 0, value);
  }
  if (matches.empty() && req->neID.get() != nullptr) {
    Plinth::Trace("TECMDCODE_GET_NEMGR_SUPPORT_DEV_TYPE. ID = %d", static_cast<int>(req->neID.get()->Value()));
    GetNeMgrListByPartitionRule(matches, 1, static_cast<uint32_t>(req->neID.get()->Value()));
  }
  std::vector<Candidate> selected;
  for (const auto& c : cands)
    if (ListHolds(matches, c.proc)) selected.push_back(c);
  rsp->errCode = 0;
  const std::vector<Candidate>& list = selected.empty() ? cands : selected;
  std::vector<CProcID> beyond;
  GetNEMgrBeyondCapacity(beyond);
  auto append = [&](const Candidate& c) {
    Plinth::Trace("[TECMDCODE_GET_NEMGR_SUPPORT_DEV_TYPE] nemgr: [%d,%d]", c.proc.GetProcType(), c.proc.GetHandle());
    if (!AppendInst(rsp->neMgrList, c.proc, c.state))
      Plinth::Trace("[TECMDCODE_GET_NEMGR_SUPPORT_DEV_TYPE] neMgrList.Append failed.");
  };
  size_t added = 0;
  for (const auto& c : list) {
    if (ListHolds(beyond, c.proc)) continue;
    append(c);
    ++added;
  }
  if (added == 0)
    for (const auto& c : list) append(c);
  if (!selected.empty()) AppendInst(rsp->neMgrList, CProcID(0, 0), 0);
}

void OnAsnCmd_TECMDCODE_GET_NEMGRLIST(AsnType* reqT, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(1134593);
  Plinth::TraceInfo("TECMDCODE_GET_NEMGRLIST, AsnGetNEMgrListReq,");
  RegisterRequestSender(task);
  auto* req = static_cast<AsnGetNEMgrListReq*>(reqT);
  auto* rsp = static_cast<AsnGetNEMgrListRsp*>(rspT);
  rsp->errCode = 0;
  if (req->procID.get() == nullptr) {
    Plinth::Trace("TECMDCODE_GET_NEMGRLIST: pReq->procID is NULL.");
    rsp->errCode = ERR_NO_PROCID;
    return;
  }
  const int32_t type = static_cast<int32_t>(req->procID->procType.Value());
  const long long wanted = req->svcState.Value();
  std::string context = "select iProcType, iProcHandle from tbl_NEMgrCapacity";
  if (type != 0) context += " where iProcType = " + std::to_string(type);
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st;
  if (type != 0) {
    dao::CParamSet p;
    p.Set("procType", dao::CParamValue(dao::CDbValue::Int(type)));
    st = s.Select("Hubkeep::GlobalDAO::OnAsnCmd_TECMDCODE_GET_NEMGRLIST__ExecSql__branch_1", p, r);
  } else {
    st = s.Select("Hubkeep::GlobalDAO::OnAsnCmd_TECMDCODE_GET_NEMGRLIST__ExecSql__branch_0", dao::no_param, r);
    Plinth::TraceError(static_cast<uint64_t>(st.GetErrCode()),
                       "Hubkeep::GlobalDAO::OnAsnCmd_TECMDCODE_GET_NEMGRLIST__ExecSql__branch_0");
  }
  const int64_t err = Plinth::GetDBErrCode(st, context.c_str());
  Plinth::TraceError(static_cast<uint64_t>(err), "GlobalDAO::OnAsnCmd_TECMDCODE_GET_NEMGRLIST__ExecSql");
  if (err != 0) {
    rsp->errCode = err;
    return;
  }
  while (r.FetchNextRow()) {
    int64_t t = 0, h = 0;
    r >> t >> h;
    const CProcID p(static_cast<uint16_t>(t), static_cast<uint16_t>(h));
    Plinth::TraceInfo("neMgrProcID.m_Type = %d neMgrProcID.m_Handle = %d\n", p.GetProcType(), p.GetHandle());
    if (p.GetProcType() == 0) {
      rsp->errCode = ERR_TYPE_ZERO;
      return;
    }
    const uint32_t state = StateOrEnter(p);
    // An entry that cannot be appended ends the list (errCode stays 0).
    if (wanted == 255) {
      Plinth::TraceInfo("SVC_AllState == svcState");
      if (!AppendInst(rsp->neMgrList, p, state)) return;
      Plinth::Trace("NULL != pRsp->neMgrList.Last()");
    } else {
      Plinth::Trace("SVC_AllState != svcState");
      if (state == static_cast<uint32_t>(wanted)) {
        Plinth::Trace("svcState == state");
        if (!AppendInst(rsp->neMgrList, p, state)) return;
      }
    }
  }
  rsp->errCode = 0;
}

int64_t GetNemgrCapacityFromDB(std::vector<CNEMgrCapacity>& out) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("Hubkeep::GlobalDAO::GetNemgrCapacityFromDB__ExecSql", dao::no_param, r);
  if (st.GetErrCode() != 0) {
    Plinth::Trace("GetNeMgrCapacityFromDB failed!");
    return st.GetErrCode();
  }
  while (r.FetchNextRow()) {
    int64_t t = 0, h = 0, c = 0;
    r >> t >> h >> c;
    CNEMgrCapacity cap;
    cap.procType = static_cast<uint16_t>(t);
    cap.procHandle = static_cast<uint16_t>(h);
    cap.capacity = static_cast<int32_t>(c);
    out.push_back(cap);
  }
  return 0;
}

unsigned long GetAllNEMgrInfo(std::vector<CNEMgrInfo>& out) {
  std::vector<NETP::NeTypeInfo> types;
  unsigned long rc = GetALLNEmgrDevTypeListFromIS(types);
  if (rc != 0) {
    Plinth::Trace("[NETP::GetALLNEmgrDevTypeListFromIS] failed, errcode is %d", static_cast<int>(rc));
    return rc;
  }
  std::vector<CNEPartitionRule> rules;
  int64_t dbrc = GetNEPartitionRuleFromDB(rules);
  if (dbrc != 0) {
    Plinth::Trace("[NETP::GetNEPartitionRuleFromDB] failed, errcode is %d", static_cast<int>(dbrc));
    return static_cast<unsigned long>(dbrc);
  }
  std::vector<CNEMgrEqualNum> nums;
  rc = GetNemgrEqualNumInfoFromIS(nums);
  if (rc != 0) {
    Plinth::Trace("[NETP::GetNemgrEqualNumInfoFromIS] failed, errcode is %d", static_cast<int>(rc));
    return rc;
  }
  for (const auto& t : types) {
    CNEMgrInfo info;
    info.procType = t.ownerType;
    info.procHandle = t.ownerHandle;
    info.devTypeList = t.devTypeList;
    for (const auto& n : nums) {
      if (n.procType == t.ownerType && n.procHandle == t.ownerHandle) {
        info.equalNum = n.equalNum;
        break;
      }
    }
    for (const auto& rule : rules) {
      if (rule.procType == t.ownerType && rule.procHandle == t.ownerHandle) {
        info.ruleType = rule.ruleType;
        info.beginValue = rule.beginValue;
        info.endValue = rule.endValue;
        break;
      }
    }
    out.push_back(info);
  }
  return 0;
}

void OnAsnCmd_1134597(AsnType*, AsnType* rspT, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(1134597);
  RegisterRequestSender(task);
  auto* rsp = static_cast<AsnGetAllNEMgrInfoRsp*>(rspT);
  rsp->result = 0;
  std::vector<CNEMgrInfo> infos;
  unsigned long rc = GetAllNEMgrInfo(infos);
  Plinth::TraceError(rc, "[GetAllNEMgrInfoFromIS]");
  if (rc != 0) {
    Plinth::Trace("%s %s error:%d", "[TECMDCODE_GET_ALLNEMGRINFO]", "GetAllNEMgrInfo", static_cast<int>(rc));
    rsp->result = static_cast<long long>(rc);
    return;
  }
  std::vector<CNEMgrCapacity> caps;
  int64_t dbrc = GetNemgrCapacityFromDB(caps);
  Plinth::TraceError(static_cast<uint64_t>(dbrc), "[GetNeMgrCapacityFromDB]");
  if (dbrc != 0) {
    Plinth::Trace("%s %s error:%d", "[TECMDCODE_GET_ALLNEMGRINFO]", "GetAllNEMgrInfo", static_cast<int>(dbrc));
    rsp->result = dbrc;
    return;
  }
  for (const auto& info : infos) FillNemgrInfo(info, caps, *rsp);
  for (AsnNEMgrInfoEx& e : rsp->allNEMgrInfo)
    e.status = StateOrEnter(CProcID(static_cast<uint16_t>(e.procID->procType.Value()),
                                    static_cast<uint16_t>(e.procID->procHandle.Value())));
  rsp->result = 0;
}

void OnAsnCmd_2256909(AsnType*, AsnType* rspT, ZetoGnlTask*) {
  OnAsnCmdRecvLog(2256909);
  auto* rsp = static_cast<AsnGetNEMgrInfoRsp*>(rspT);
  rsp->result = 0;
  const std::string context =
      "select iProcType, iProcHandle from " + Plinth::CombineDbNameObject("MCDB", "tbl_NEMgrCapacity");
  // With the statement switch off nothing is read: an empty list, result 0.
  if (!IsEnableXDAOCode()) return;
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("Hubkeep::GlobalDAO::OnAsnCmd_2256909__ExecSql", dao::no_param, r);
  if (Plinth::GetDBErrCode(st, context.c_str()) != 0) {
    rsp->result = ERR_HUBKEEP_DB;
    return;
  }
  while (r.FetchNextRow()) {
    int64_t t = 0, h = 0;
    r >> t >> h;
    AsnNEMgrInfo* e = rsp->nemgrs.Append();
    e->procID->procType = static_cast<uint16_t>(t);
    e->procID->procHandle = static_cast<uint16_t>(h);
  }
  for (AsnNEMgrInfo& e : rsp->nemgrs) {
    std::vector<uint64_t> types;
    unsigned long rc = GetManageDevTypeList(types, CProcID(static_cast<uint16_t>(e.procID->procType.Value()),
                                                           static_cast<uint16_t>(e.procID->procHandle.Value())));
    if (rc != 0) {
      rsp->result = static_cast<long long>(rc);
      continue;
    }
    for (uint64_t t : types) *e.neTypeList.Append() = static_cast<int32_t>(static_cast<uint32_t>(t));
  }
}

}  // namespace Hubkeep
