// Two read-only NE-side queries: the status, addresses and descriptions of
// ports as their NE managers report them (11534860), and the microwave
// links that end on given NEs (11536427).
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>

#include "AlarmCommonIF.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberRecord.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberEndOps.h"
#include "FiberInventAccessIF.h"
#include "ModuleMgr.h"
#include "StrUID.h"
#include "TEOperErrorLogIF.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// Answered when a needed module interface is missing, and by the microwave link query when no
// record can be added to its answer.
constexpr uint32_t kNoInterface = 0x42008101;

// The padding of "%10.4f" is trimmed away, so 12.5 is sent as "12.5000". No value is special here:
// -1 is sent as "-1.0000", not as the "--" of the fibre report. The failure text is traced only if
// the formatting itself fails, and the result is then empty.
std::string Decimal4(double value, const char* failure) {
  char buf[64];
  if (std::snprintf(buf, sizeof(buf), "%10.4f", value) < 0) {
    FiberTrace(1, "%s", failure);
    return std::string();
  }
  std::string text = buf;
  VUDO_util::Trim(text);
  return text;
}

void AddNV(qcommon::QAsnNVSList& list, const char* name, const std::string& value) {
  qcommon::QAsnNameAndValueString* nv = list.Append();
  nv->name = name;
  nv->value = value;
}

}  // namespace

// Asks the NE managers for all ports in two bulk calls and then joins both answers port by port,
// in the order of the request. A port that a manager did not report still gets its entry, filled
// with default values.
void OnGetPortStatus(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask*) {
  auto* req = dynamic_cast<asnfiber::AsnGetPortStatusReq*>(reqPtr);
  auto* rsp = dynamic_cast<asnfiber::AsnGetPortStatusRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  uint64_t v = ALARMCOMMON_IF_VERSION;
  auto* alarm = dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v));
  // Both interfaces are fetched before any port is looked at, so a missing one is answered with
  // the error code and an empty port list.
  if (alarm == nullptr) {
    FiberTrace(1, "Failed to get the pointer of AlarmCommonIF!");
    VUDO_util::CfgFillRspRslt(kNoInterface, *rsp->result);
    return;
  }
  FiberInventAccessIF* inv = TNFiberAdapter::GetFiberInvtIf();
  if (inv == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    VUDO_util::CfgFillRspRslt(kNoInterface, *rsp->result);
    return;
  }
  // One converted list serves both queries and the loop below. Its elements are also the keys by
  // which the answers are found again, so a port requested twice is answered twice.
  std::list<TNCPPortIndex> ports;
  for (const asnfiber::AsnFiberPortInfo& p : req->portIndexList) {
    TNCPPortIndex index;
    AsnFiberPortInfo2TNCPPortIndex(p, index);
    ports.push_back(index);
  }
  std::map<TNCPPortIndex, TNPortIpDesc> ipDesc;
  uint32_t rc = static_cast<uint32_t>(inv->GetPortIpAndDescFromNEMgr(ports, ipDesc));
  // A failed query is traced and does not end the command; the ports that it left out of the map
  // are then sent without address and description.
  if (rc != 0)
    FiberTraceStep("AsnGetPortStatusReq fiberInvtIf->GetPortIpAndDescFromNEMgr failed.", static_cast<long>(rc));
  std::map<TNCPPortIndex, TNPortStatus> states;
  rc = static_cast<uint32_t>(inv->GetPortStatusFromNEMgr(ports, states));
  if (rc != 0) FiberTraceStep("AsnGetPortStatusReq fiberInvtIf->GetPortStatusFromNEMgr failed.", static_cast<long>(rc));
  for (const TNCPPortIndex& p : ports) {
    asnfiber::AsnPhyFiberPort* out = rsp->portInfoList.Append();
    out->oneID = static_cast<long long>(p.m_ulOneID);
    out->neID = static_cast<long long>(p.m_ulNeID);
    out->bid = static_cast<long long>(p.m_ulSlotID);
    out->pid = static_cast<long long>(p.m_ulPortID);
    *out->shelf.GetOrCreate() = p.m_iShelfID;
    *out->subslot.GetOrCreate() = p.m_iSubSlotID;
    *out->cliName.GetOrCreate() = p.m_strCliName;
    // Created anew for each port, so a port without a reported status carries the defaults and not
    // the status of the port before it.
    TNPortStatus status;
    if (auto it = states.find(p); it != states.end()) status = it->second;
    *out->adminStatus.GetOrCreate() = static_cast<long long>(status.m_uiState1);
    *out->opeateStatus.GetOrCreate() = static_cast<long long>(status.m_uiState2);
    const int poll = alarm->GetPollState(status.m_uiState1, status.m_uiState2);
    // For -1 the optional field is not created at all, so the client gets no poll state rather
    // than a wrong one.
    if (poll != -1) *out->pollState.GetOrCreate() = poll;
    if (auto it = ipDesc.find(p); it != ipDesc.end()) {
      // The text "--" stands for no value. It is not passed on, and the field stays unset, as it
      // does for a port missing from the map.
      if (it->second.m_strIpAddr != "--") *out->ipAddress.GetOrCreate() = it->second.m_strIpAddr;
      if (it->second.m_strDesc != "--") *out->description.GetOrCreate() = it->second.m_strDesc;
    }
    TNNEInfo ne;
    rc = TNFiberAdapter::GetNE(p.m_ulNeID, ne);
    if (rc != 0) {
      FiberTraceStep("AsnGetPortStatusReq TNFiberAdapter::GetNE failed.", static_cast<long>(rc));
      // Whatever the failed call may have written is thrown away, so the address sent below is the
      // default one.
      ne = TNNEInfo();
    }
    *out->neipAddress.GetOrCreate() = ne.m_strIpAddr;
  }
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

// Reads every fibre and filters here, so the cost follows the number of all fibres and not of the
// given NEs. Each matching fibre is copied into one record of the answer.
void OnGetWaveLinkInfo(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnQueryFiberForNEReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberLinkInfoRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "QCMD_GET_WAVELINK_INFO Parameter Invalid.\n");
    return;
  }
  VUDO_util::TEOperErrorLogGuard operation;
  // The log may be null, so every way out below has two forms: through the log, or by writing the
  // bare code into the result.
  VUDO_util::TEOperErrorLogIF* log = operation.Log();
  std::set<long> nes;
  // Held as a set because it is searched up to twice for each fibre of the type; repeated ids in
  // the request collapse.
  for (const AsnTinyInt& n : req->neIDList) nes.insert(static_cast<long>(n.Value()));
  std::list<TELinkweave> fibers;
  uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, 0xFFFFFFFF);
  if (rc != 0) {
    FiberTrace(1, "Failed to get the information of fibers by fiberID!");
    if (log != nullptr)
      log->SetQErrInfoReturn(*rsp->result, rc, std::string());
    else
      rsp->result->result = static_cast<long long>(rc);
    return;
  }
  for (const TELinkweave& f : fibers) {
    // One end on a listed NE is enough, and a link with both ends listed is still added once. With
    // an empty NE list nothing matches, and the answer is an empty list with result 0.
    if (f.m_usType != 313 || (nes.count(f.m_llSrcNeID) == 0 && nes.count(f.m_llSnkNeID) == 0)) continue;
    qinventoryfiber::QAsnFiberInfo* q = rsp->fiberInfoList.Append();
    if (q == nullptr) {
      FiberTrace(1, "QAsnFiber is null");
      // Stops the loop but not the command: the links added so far stay in the answer, and this
      // code is reported at the end.
      rc = kNoInterface;
      break;
    }
    TNCPPortIndex2QAsnPortIndex(f.GetSrcPort(), f.GetSrcPort().m_ulOneID, *q->srcPort);
    TNCPPortIndex2QAsnPortIndex(f.GetSnkPort(), f.GetSnkPort().m_ulOneID, *q->snkPort);
    q->fiberUniqueID = f.m_strUniqueID;
    q->fiberPhyID = f.m_iFiberID;
    q->name = f.m_strName;
    q->type = f.m_usType;
    q->direction = f.m_ucDirection;
    *q->mediumType.GetOrCreate() = f.m_ucMediumType;
    *q->level.GetOrCreate() = f.m_iLevel;
    *q->state.GetOrCreate() = f.m_ucState;
    *q->builder.GetOrCreate() = f.m_strBuildUser;
    *q->maintain.GetOrCreate() = f.m_strMaintainUser;
    *q->usrMarker.GetOrCreate() = f.m_strUserMarker;
    *q->owner.GetOrCreate() = f.m_strOwner;
    *q->weight.GetOrCreate() = f.m_iWeight;
    *q->length.GetOrCreate() = Decimal4(f.m_dLength, "snprintf_s failed at line 10607");
    *q->wane.GetOrCreate() = Decimal4(f.m_fWane, "snprintf_s failed at line 10613");
    FillUniResID(f.m_strSrcFDN, f.m_llSrcNeID, *q->poSrcPortFDN.GetOrCreate());
    FiberTrace(3, "QAsnFiber->poSrcPortFDN ok");
    FillUniResID(f.m_strSnkFDN, f.m_llSnkNeID, *q->poSnkPortFDN.GetOrCreate());
    FiberTrace(3, "QAsnFiber->poSnkPortFDN ok");
    // Memo, build time and ratio travel as name and value pairs, so their names are part of what
    // the client reads and must not change on one side only.
    qcommon::QAsnNVSList* ex = q->exAttribList.GetOrCreate();
    AddNV(*ex, "Memo", f.m_strMemo);
    const time_t built = static_cast<time_t>(f.m_llBuildTime);
    tm local{};
    // Uses the server's time zone, so this time can differ from the one in the fibre report, which
    // is always eight hours ahead of UTC.
    localtime_r(&built, &local);
    AddNV(*ex, "BuildTime", VUDO_util::DateTime2TEStr(local));
    AddNV(*ex, "Ratio", f.m_strRatio);
  }
  if (log == nullptr) {
    rsp->result->result = static_cast<long long>(rc);
    return;
  }
  // The code has to be set before the answer is filled from the log. It is 0 here unless the loop
  // was stopped early.
  log->SetResult(rc);
  log->FillQErrInfoReturn(*rsp->result);
}
