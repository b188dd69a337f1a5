// The address commands: allocation, occupation, use check and release go to
// the resource-pool service under the pool lock; pushed and synchronised
// addresses and the two queries are served by the pool manager.
#include "IpAllocCommands.h"

#include <list>
#include <map>
#include <set>

#include "CAsnCmd.h"
#include "CIPOperLockMgr.h"
#include "CIpPoolMgr.h"
#include "CmdMSG.h"
#include "IpAllocErrors.h"
#include "IpAllocModule.h"
#include "IpAllocNumbers.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "LocationInfo.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthOperLog.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "StrUID.h"
#include "VUDOProgress.h"
#include "VUDOTaskContext.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZETOCheckAccess.h"
#include "ZetoCmdRegistration.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRes.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnglobal.h"
#include "asnkolnacommon.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"

using namespace qconcordmgripalloc;

// The user of the command being handled, from its token.
int GetCmdUserID(uint32_t& userId) {
  std::string token;
  const int got = ZetoMsgGetToken(token, nullptr);
  if (got != 1) {
    IpAllocLog("[IPALLOC_GET_IPOCCUPYINFO ]Get token failed:%d", got);
    return -1;
  }
  unsigned int user = 0;
  const int rc = ZETOCheckAccess::getUserIDfromToken(token, user);
  if (rc != 0) {
    IpAllocLog("[IPALLOC_GET_IPOCCUPYINFO ]Get userID failed:%d", rc);
    return -1;
  }
  userId = user;
  return 0;
}

void FilterByManagedNE(uint32_t userId, const std::vector<CIPResDispInfo>& in, std::vector<CIPResDispInfo>& out) {
  if (in.empty()) return;
  std::map<uint32_t, std::vector<const CIPResDispInfo*>> byNe;
  std::set<uint32_t> ids;
  for (const CIPResDispInfo& r : in) {
    byNe[r.m_dwDevID].push_back(&r);
    ids.insert(r.m_dwDevID);
  }
  std::list<uint32_t> managed;
  ZetoCommonDBUtility::ZetoGetMngDevice(userId, &ids, &managed);
  for (uint32_t ne : managed) {
    auto it = byNe.find(ne);
    if (it == byNe.end()) continue;
    for (const CIPResDispInfo* r : it->second) out.push_back(*r);
    byNe.erase(it);  // an NE named twice is listed once
  }
}

namespace {

// Adds the NE a port belongs to: its NE id and the "NE" value of its FDN
// (the FDN is what the resource-pool service acts on). False when the port
// cannot be placed on one NE: an FDN that names no NE, or an id and an FDN
// that name different NEs.
bool AddNeOf(const qcommon::QAsnUniResID& port, std::set<uint64_t>& nes) {
  const uint32_t id = static_cast<uint32_t>(port.neID.Value());
  const std::string fdn = port.strFDN.str();
  if (fdn.empty()) {
    if (id != 0) nes.insert(id);
    return true;
  }
  Plinth::StrUIDParser p;
  long ne = -1;
  if (!p.Parse(fdn.c_str()) || !p.GetValue(ne, "NE", 0) || ne <= 0 || ne > 0xFFFFFFFFL) return false;
  if (id != 0 && id != static_cast<uint32_t>(ne)) return false;
  nes.insert(static_cast<uint32_t>(ne));
  return true;
}

// The NEs of the ports a request names; false when a port names no NE or
// two.
template <class List>
bool NesOfPorts(const List& ports, std::set<uint64_t>& nes) {
  for (const auto& p : ports)
    if (!AddNeOf(*p.portIndex, nes)) return false;
  return true;
}

// The caller check of a pool command; a refusal ends the command with the
// refusal code and no answer body.
// A request whose ports could not be placed on their NEs (`nesKnown` false)
// is refused the same way.
bool CallerAllowed(ZetoGnlTask* task, const char* name, ns_satchel::CallerNeed need, const std::set<uint64_t>& nes = {},
                   bool nesKnown = true) {
  const uint32_t rc = nesKnown ? ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, need, nes))
                               : static_cast<uint32_t>(ns_satchel::SATCHEL_ERR_NO_RIGHT);
  if (rc == 0) return true;
  IpAllocErr(std::string("[") + name + "]caller refused", rc);
  ZetoSetCmdErrorCode(rc);
  return false;
}

void Trace(const AsnType* msg) { VUDO_util::AsnTrace(msg, VUDO_util::GetDefaultDebugInterface(), 1); }

// Reports the outcome of a pool command to the call-chain trace (a result of
// 0 is not reported).
void ChainResult(long long code, const char* text, const char* handler, int line) {
  Plinth::SetCallChainReslut(static_cast<int>(code), text, LocationInfo("ipalloctsk", handler, line), 4);
}

// Items of an occupation request answered as refused for the lock.
void LockedOccupy(const QAsnOccupyIPReq& req, QAsnOccupyIPRsp& rsp) {
  rsp.result.Set(static_cast<int>(IPALLOC_ERR_ALL_FAILED));
  for (const QAsnPortIpInfo& item : req.olstOccuIP) {
    QAsnPortIpInfo* copy = rsp.olstOccuIPSta.Append();
    *copy = item;
    copy->allocErrCode.Set(static_cast<int>(IPALLOC_ERR_LOCKED));
  }
}

// The call-chain texts of a pool command: with the lock held, and without.
struct ChainTexts {
  const char* held;
  const char* locked;
};

void Occupy(AsnType* r, AsnType* s, ZetoGnlTask* task, bool force, const char* name, const char* failText,
            const char* handler, ChainTexts chain) {
  auto* req = static_cast<QAsnOccupyIPReq*>(r);
  auto* rsp = static_cast<QAsnOccupyIPRsp*>(s);
  std::set<uint64_t> nes;
  const bool known = NesOfPorts(req->olstOccuIP, nes);
  if (!CallerAllowed(task, name, ns_satchel::CallerNeed::kRight, nes, known)) return;
  Trace(req);
  CIPOperLockMgr lock(1);
  if (lock.IsLocked()) {
    const int rc = IpAllocRestAgent::Instance()->OccupyIPAddr(*req, *rsp, force);
    if (rc != 0) IpAllocErr(failText, rc);
  } else {
    LockedOccupy(*req, *rsp);
  }
  Trace(rsp);
  ChainResult(rsp->result.Value(), lock.IsLocked() ? chain.held : chain.locked, handler, __LINE__);
}

// Display records of used addresses (NE, dotted address, FDN).
CIPResDispInfo Disp(const CAllocIPInfo& r, const char* nullFdnText) {
  CIPResDispInfo d;
  d.m_dwDevID = r.m_dwDevID;
  d.m_strIP = VUDO_util::TEIP2Str(r.m_dwIP);
  d.m_strResFDN = r.m_strResFDN;
  if (r.IsFDNEmpty()) {
    IpAllocLog(nullFdnText, static_cast<int>(r.m_dwDevID));
    d.m_strResFDN.clear();
  }
  return d;
}

// The token, then the right, of a client command; false when the command
// ends here: a refused token leaves the answer untouched (after
// `tokenTrace`), a refused right is the answer's result.
bool QueryAllowed(ZetoGnlTask* task, AsnErrInfoReturn& result, const char* tokenTrace, uint32_t* user = nullptr) {
  if (IpAllocTokenStep(task, tokenTrace) != 0) return false;
  const uint32_t right = IpAllocRightStep(task, {}, user);
  result.result.GetOrCreate()->Set(right);
  return right == 0;
}

}  // namespace

void OnAsnCmd_QCMD_GETPORTIP(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536368);
  auto* req = static_cast<QAsnGetPortIpReq*>(r);
  auto* rsp = static_cast<QAsnGetPortIpRsp*>(s);
  std::set<uint64_t> nes;
  bool known = true;
  for (const QAsnPortAllocIP& link : req->olstPortIp)
    known = known && AddNeOf(*link.srcPortIndex, nes) && AddNeOf(*link.dstPortIndex, nes);
  if (!CallerAllowed(task, "QCMD_GETPORTIP", ns_satchel::CallerNeed::kRight, nes, known)) return;
  Trace(req);
  CIPOperLockMgr lock(1);
  if (lock.IsLocked()) {
    const int rc = IpAllocRestAgent::Instance()->AllocatePortIP(*req, *rsp);
    if (rc != 0) IpAllocErr("OnAsnCmd QCMD_GETPORTIP AllocLinkIP failed", rc);
    Trace(rsp);
    ChainResult(rc, "query failed", "OnAsnCmd_QCMD_GETPORTIP", __LINE__);
  } else {
    rsp->result.Set(static_cast<int>(IPALLOC_ERR_LOCKED));
    Trace(rsp);
    ChainResult(IPALLOC_ERR_LOCKED, "ip pool locked", "OnAsnCmd_QCMD_GETPORTIP", __LINE__);
  }
}

void OnAsnCmd_QCMD_ALLOC_LSRID(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11545840);
  auto* req = static_cast<QAsnGetPortIpInfoReq*>(r);
  auto* rsp = static_cast<QAsnGetPortIpInfoRsp*>(s);
  std::set<uint64_t> nes;
  bool known = true;
  for (const qcommon::QAsnUniResID& port : req->olstPortIp) known = known && AddNeOf(port, nes);
  if (!CallerAllowed(task, "QCMD_ALLOC_LSRID", ns_satchel::CallerNeed::kRight, nes, known)) return;
  Trace(req);
  CIPOperLockMgr lock(1);
  if (lock.IsLocked()) {
    const int rc = IpAllocRestAgent::Instance()->AllocLSRID(*req, *rsp);
    if (rc != 0) IpAllocErr("OnAsnCmd QCMD_GETPORTIP AllocLSRID failed", rc);
  } else {
    rsp->result->result.Set(static_cast<int>(IPALLOC_ERR_LOCKED));
  }
  Trace(rsp);
  ChainResult(rsp->result->result.Value(), lock.IsLocked() ? "oper failed" : "ip pool locked",
              "OnAsnCmd_QCMD_ALLOC_LSRID", __LINE__);
}

void OnAsnCmd_CONCORDMGR_RELEASEPORTIP_REQ(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11536371);
  auto* req = static_cast<QAsnReleasePortIpReq*>(r);
  auto* rsp = static_cast<qcommon::QAsnErrInfoReturn*>(s);
  std::set<uint64_t> nes;
  const bool known = NesOfPorts(req->olstPortIp, nes);
  if (!CallerAllowed(task, "CONCORDMGR_RELEASEPORTIP_REQ", ns_satchel::CallerNeed::kRight, nes, known)) return;
  Trace(req);
  CIPOperLockMgr lock(1);
  if (lock.IsLocked()) {
    const int rc = IpAllocRestAgent::Instance()->ReleasePortIP(*req, *rsp);
    if (rc != 0) IpAllocErr("OnAsnCmd CONCORDMGR_RELEASEPORTIP_REQ failed", rc);
  } else {
    rsp->result.Set(static_cast<int>(IPALLOC_ERR_ALL_FAILED));
    qcommon::QAsnErrInfoList* list = rsp->errList.GetOrCreate();
    for (const QAsnPortIpInfo& item : req->olstPortIp) {
      qcommon::QAsnErrInfo* e = list->Append();
      e->errCode.Set(static_cast<int>(IPALLOC_ERR_LOCKED));
      *e->objName.GetOrCreate() = VUDO_util::TEIP2Str(Ipv4Of(item.portIp));
    }
  }
  Trace(rsp);
}

void OnAsnCmd_SynUsedIP(AsnType* r, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537212);
  auto* req = static_cast<QAsnSynUsedIPReq*>(r);
  QAsnSynUsedIPRsp rsp;
  // The synchronisation rewrites the stored used addresses of the NEs named
  // (all NEs when none is named).
  std::set<uint64_t> nes;
  for (const AsnTinyInt& ne : req->nelist) nes.insert(static_cast<uint32_t>(ne.Value()));
  const uint32_t refused =
      ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, nes));
  if (refused != 0) {
    QAsnSynUsedIPRsp one;
    one.ulFrameTotal.Set(1);
    one.ulFrameNo.Set(1);
    one.result->result.Set(static_cast<int>(refused));
    SendAsnRsp(one);
    return;
  }
  if (req->nelist.Count() == 0) {
    const uint32_t rc = CIpPoolMgr::Instance()->GetUsedIPFromNemgr(*req, rsp, true, false);
    if (rc != 0) {
      QAsnSynUsedIPRsp one;
      one.ulFrameTotal.Set(1);
      one.ulFrameNo.Set(1);
      one.result->result.Set(static_cast<int>(rc));
      SendAsnRsp(one);
    }
    return;
  }
  CIpPoolMgr::Instance()->GetUsedIPFromNemgrByDevID(*req, rsp, true);
}

void OnAsnCmd_QCMD_OCCUPY_IP_APPLY(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537564);
  Occupy(r, s, task, false, "QCMD_OCCUPY_IP_APPLY", "OnAsnCmd QCMD_OCCUPY_IP_APPLY OccupyIPAddr failed",
         "OnAsnCmd_QCMD_OCCUPY_IP_APPLY", {"oper failed", "ip pool locked"});
}

void OnAsnCmd_QCMD_FORCE_OCCUPY_IP(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537933);
  Occupy(r, s, task, true, "QCMD_FORCE_OCCUPY_IP", "OnAsnCmd QCMD_FORCE_OCCUPY_IP OccupyIPAddr failed",
         "OnAsnCmd_QCMD_FORCE_OCCUPY_IP", {"Oper failed", "ip pool locked"});
}

void OnAsnCmd_QCMD_CHECK_IP_USESTATUS(AsnType* r, AsnType* s, ZetoGnlTask*) {
  OnAsnCmdRecvLog(11545934);
  auto* req = static_cast<QAsnOccupyIPReq*>(r);
  auto* rsp = static_cast<QAsnOccupyIPRsp*>(s);
  Trace(req);
  CIPOperLockMgr lock(1);
  if (lock.IsLocked()) {
    const int rc = IpAllocRestAgent::Instance()->CheckIPUseStatus(*req, *rsp);
    if (rc != 0) IpAllocErr("OnAsnCmd QCMD_OCCUPY_IP_APPLY OccupyIPAddr failed", rc);
  } else {
    LockedOccupy(*req, *rsp);
  }
  Trace(rsp);
  ChainResult(rsp->result.Value(), "Oper failed", "OnAsnCmd_QCMD_CHECK_IP_USESTATUS", __LINE__);
}

void OnAsnCmd_QCMD_SET_USEDIP_INFO(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11537907);
  auto* req = static_cast<QAsnPushUsedIPReq*>(r);
  auto* rsp = static_cast<QAsnPushUsedIPRsp*>(s);
  // The NE managers push the addresses their NEs use: server processes only.
  if (!CallerAllowed(task, "QCMD_SET_USEDIP_INFO", ns_satchel::CallerNeed::kServer)) return;
  Trace(req);
  CIPOperLockMgr lock(1);
  if (lock.IsLocked()) {
    rsp->result->result.Set(0);
    const uint32_t rc = CIpPoolMgr::Instance()->StorePushIP2DB(*req, false);
    if (rc != 0) {
      IpAllocErr("[QCMD_SET_USEDIP_INFO]StorePushIP2DB failed", rc);
      rsp->result->result.Set(static_cast<int>(rc));
    }
  } else {
    rsp->result->result.Set(static_cast<int>(IPALLOC_ERR_LOCKED));
  }
  Trace(rsp);
  ChainResult(rsp->result->result.Value(), "Oper failed", "OnAsnCmd_QCMD_SET_USEDIP_INFO", __LINE__);
}

void OnAsnCmd_IPINFO_CMD_SYNC(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535569);
  auto* req = static_cast<asnkolnacommon::AsnIPRangeSynReq*>(r);
  auto* rsp = static_cast<asnkolnacommon::AsnIPRangeSynRsp*>(s);
  if (IpAllocTokenStep(task, "[IPINFO_CMD_SYNC]CheckTokenValid failed\n") != 0) return;
  uint32_t user = 0;
  if (GetCmdUserID(user) != 0) {
    IpAllocLog("get userId failed.");
    return;
  }
  const uint32_t right = IpAllocRightStep(task);
  rsp->result->result.GetOrCreate()->Set(right);
  if (right != 0) return;
  Trace(req);
  VUDO_util::TETaskContext ctx(task);
  ctx.SetMissionID(static_cast<long>(req->iMissionId.Value()));
  rsp->result->result.GetOrCreate()->Set(0);
  ctx.SendProgress(5);
  IpAllocLogInput log;
  log.m_ulUserID = user;
  log.m_lResult = 0;
  const char* desc = ZetoGetResString("IPALLOC_SYN_IP");
  log.m_strDesc = desc != nullptr ? desc : "";
  LinkWriteLog(log, task);
  ctx.SendProgress(100);
}

void OnAsnCmd_IPCONFLICTLIST_CMD_GET(AsnType*, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535570);
  auto* rsp = static_cast<asnkolnacommon::AsnGetIpConflictInfoRsp*>(s);
  if (!QueryAllowed(task, *rsp->result, "[IPCONFLICTLIST_CMD_GET]CheckTokenValid failed\n")) return;
  rsp->result->result.GetOrCreate()->Set(0);
  uint64_t nemgrErr = 0;
  std::vector<CAllocIPInfo> rows;
  const uint32_t dbErr = CIpPoolMgr::Instance()->GetConflictIPInfo(rows);
  if (dbErr != 0) IpAllocErr("[IPCONFLICTLIST_CMD_GET]GetConflictIPInfo failed", dbErr);
  std::vector<CIPResDispInfo> batch;
  auto flush = [&] {
    GetDevName(batch, nemgrErr);
    GetPortNameByPortFDN(batch, nemgrErr);
    FillConfIPResInfo2Asn(batch, rsp->ipconflictlst);
    batch.clear();
  };
  for (const CAllocIPInfo& row : rows) {
    batch.push_back(Disp(row, "[IPCONFLICTLIST_CMD_GET]FDN is Null, DevID:%d"));
    if (batch.size() == IPALLOC_DISP_BATCH) flush();
  }
  if (!batch.empty()) flush();
  rsp->result->result.GetOrCreate()->Set(dbErr != 0 ? dbErr : static_cast<long long>(nemgrErr));
  Trace(rsp);
}

void OnAsnCmd_IPALLOC_GET_IPOCCUPYINFO(AsnType* r, AsnType* s, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(11535062);
  auto* req = static_cast<asnkolnacommon::AsnGetIPOccupyInfoReq*>(r);
  auto* rsp = static_cast<asnkolnacommon::AsnGetIPOccupyInfoRsp*>(s);
  if (!QueryAllowed(task, *rsp->result, "[IPALLOC_GET_IPOCCUPYINFO]CheckTokenValid failed")) return;
  Trace(req);
  AsnInt* result = rsp->result->result.GetOrCreate();
  result->Set(0);
  VUDO_util::TETaskContext ctx(task);
  ctx.SetMissionID(static_cast<long>(req->iMissionId.Value()));
  ctx.SendProgress(10);
  uint32_t user = 0;
  if (GetCmdUserID(user) != 0) {
    IpAllocErrFmt(-1, "[IPALLOC_GET_IPOCCUPYINFO ]GetUserID failed:%d", -1);
    user = 0;
  }
  std::vector<CAllocIPInfo> rows;
  const uint32_t dbErr = CIpPoolMgr::Instance()->GetIPInfobyRangeID(static_cast<int>(req->rangeID.Value()), rows);
  if (dbErr != 0) IpAllocErr("[IPALLOC_GET_IPOCCUPYINFO ]GetIPInfobyRangeID failed", dbErr);
  int progress = 20;
  ctx.SendProgress(progress);
  if (VUDO_util::IsTaskCanceled()) {
    result->Set(IPALLOC_ERR_CANCELED);
    IpAllocLog("Cancel after GetIPInfobyRangeID!!");
    return;
  }
  const int step = rows.empty() ? 0 : static_cast<int>(50.0f / static_cast<float>(rows.size()) * 80.0f);
  uint64_t nemgrErr = 0;
  std::vector<CIPResDispInfo> batch;
  auto complete = [&]() -> bool {
    if (VUDO_util::IsTaskCanceled()) {
      result->Set(IPALLOC_ERR_CANCELED);
      IpAllocLog("Be canceled!!");
      return false;
    }
    std::vector<CIPResDispInfo> kept;
    FilterByManagedNE(user, batch, kept);
    GetDevName(kept, nemgrErr);
    GetPortNameByPortFDN(kept, nemgrErr);
    FillUsedIPResInfo2Asn(kept, rsp->ipOccupylst);
    batch.clear();
    return true;
  };
  for (const CAllocIPInfo& row : rows) {
    batch.push_back(Disp(row, "[IPALLOC_GET_IPOCCUPYINFO]FDN is Null, DevID:%d"));
    if (batch.size() == IPALLOC_DISP_BATCH) {
      if (!complete()) return;
      progress += step;
      ctx.SendProgress(progress);
    }
  }
  if (!batch.empty() && !complete()) return;
  result->Set(dbErr != 0 ? dbErr : static_cast<long long>(nemgrErr));
  ctx.SendProgress(100);
}

// ---- registration ----------------------------------------------------------------

#define IPALLOC_CMD(code, Req, Rsp, tm, handler)                                                                    \
  static CRegisterAsnCmd_WhenLoadModule g_cmd##code(code, &ZetoMakeAsn<Req>, Rsp, tm, &CreateZetoGnlTask, &handler, \
                                                    false);                                                         \
  ZETO_CMD_MARKER_ECHO(code)

IPALLOC_CMD(11536368, QAsnGetPortIpReq, &ZetoMakeAsn<QAsnGetPortIpRsp>, 16, OnAsnCmd_QCMD_GETPORTIP)
IPALLOC_CMD(11545840, QAsnGetPortIpInfoReq, &ZetoMakeAsn<QAsnGetPortIpInfoRsp>, 16, OnAsnCmd_QCMD_ALLOC_LSRID)
IPALLOC_CMD(11536371, QAsnReleasePortIpReq, &ZetoMakeAsn<qcommon::QAsnErrInfoReturn>, 16,
            OnAsnCmd_CONCORDMGR_RELEASEPORTIP_REQ)
IPALLOC_CMD(11537212, QAsnSynUsedIPReq, nullptr, 16, OnAsnCmd_SynUsedIP)
IPALLOC_CMD(11537564, QAsnOccupyIPReq, &ZetoMakeAsn<QAsnOccupyIPRsp>, 16, OnAsnCmd_QCMD_OCCUPY_IP_APPLY)
IPALLOC_CMD(11537933, QAsnOccupyIPReq, &ZetoMakeAsn<QAsnOccupyIPRsp>, 17, OnAsnCmd_QCMD_FORCE_OCCUPY_IP)
IPALLOC_CMD(11537907, QAsnPushUsedIPReq, &ZetoMakeAsn<QAsnPushUsedIPRsp>, 17, OnAsnCmd_QCMD_SET_USEDIP_INFO)
IPALLOC_CMD(11535569, asnkolnacommon::AsnIPRangeSynReq, &ZetoMakeAsn<asnkolnacommon::AsnIPRangeSynRsp>, 16,
            OnAsnCmd_IPINFO_CMD_SYNC)
IPALLOC_CMD(11535570, asnkolnacommon::AsnGetIpConflictInfoReq, &ZetoMakeAsn<asnkolnacommon::AsnGetIpConflictInfoRsp>,
            16, OnAsnCmd_IPCONFLICTLIST_CMD_GET)
IPALLOC_CMD(11535062, asnkolnacommon::AsnGetIPOccupyInfoReq, &ZetoMakeAsn<asnkolnacommon::AsnGetIPOccupyInfoRsp>, 16,
            OnAsnCmd_IPALLOC_GET_IPOCCUPYINFO)
IPALLOC_CMD(11545934, QAsnOccupyIPReq, &ZetoMakeAsn<QAsnOccupyIPRsp>, 16, OnAsnCmd_QCMD_CHECK_IP_USESTATUS)
