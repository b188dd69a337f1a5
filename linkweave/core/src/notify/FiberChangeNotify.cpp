// The fibre change event, the alarm-state and deletion notices, and the end
// FDNs of fibres with their refresh step and query command.
#include "FiberChangeNotify.h"

#include <algorithm>
#include <set>

#include "AsnFiberQuery.h"
#include "AsnFiberRecord.h"
#include "AlarmCommonIF.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberJumper.h"
#include "FiberListUtil.h"
#include "FiberStartupFuncs.h"
#include "FiberToClient.h"
#include "ModuleMgr.h"
#include "NSUN_INVCOREMgr.h"
#include "PlinthSecurity.h"
#include "SDHDataManager.h"
#include "StrUID.h"
#include "TEEventMgr.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {
// Level value that makes NotifyFibersDeleted send a second, WDM-specific notice for a fibre.
constexpr int kWdmLevel = 0x3001;
// Object type and, below it, operation that RefreshPortFDN passes to TNGuard when it locks one
// fibre.
constexpr int kFiberType = 1;
constexpr int kObjChange = 3;

// Last step of both SendFiberChangeEvent overloads. They hand param over here and do not touch it
// again: it either goes to the event manager or, when there is no manager, is released on the spot
// so that it does not leak.
void Post(NSUN_INVCOREMgr::TNFiberChangeEventParam* param) {
  TEEventMgr* mgr = TEEventMgr::Instance();
  if (mgr == nullptr) {
    param->Release(1);
    return;
  }
  mgr->PostEvent(FIBER_EVENT_CHANGE, 0, param);
}
}  // namespace

// Copies ID, link state, level and name out of each fibre, so the event can still describe fibres
// that have since been deleted. An empty list posts nothing.
void SendFiberChangeEvent(const std::list<TELinkweave>& fibers, unsigned int kind) {
  if (fibers.empty()) return;
  auto* param = new NSUN_INVCOREMgr::TNFiberChangeEventParam(kind);
  for (const TELinkweave& f : fibers) {
    NSUN_INVCOREMgr::TNFiberChangeRecord r;
    r.m_iFiberID = f.m_iFiberID;
    r.m_iLinkState = f.m_iLinkState;
    r.m_iLevel = f.m_iLevel;
    r.m_strName = f.m_strName;
    param->AddFiber(r);
  }
  Post(param);
}

// Carries IDs alone, for callers without the full records. Unlike the overload above it does not
// test for an empty list: the event is then posted with its kind and no IDs.
void SendFiberChangeEvent(const std::list<int>& fiberIDs, unsigned int kind) {
  auto* param = new NSUN_INVCOREMgr::TNFiberChangeEventParam(kind);
  for (int id : fiberIDs) param->AddFiberID(id);
  Post(param);
}

// The set removes repeated IDs for the alarm query only; the notice is still built from the full
// list, so a fibre given twice is also looked up and sent twice. A fibre for which no alarm comes
// back is reported with 7 in both alarm fields.
void NotifyFiberAlarmState(const std::list<TELinkweave>& fibers) {
  std::set<int> ids;
  for (const TELinkweave& f : fibers) ids.insert(f.m_iFiberID);
  std::vector<SSAlarmInfo> alarms;
  {
    // The inner braces end this guard before the notice is sent, so it spans the query alone.
    VUDO_util::TESimpleTimeGuard timing("QueryAlarmByFiberID: ");
    TNFiberAdapter::QueryAlarmByFiberID(ids, alarms);
  }
  TNFiberToClient::SendFiberAlmChgNty(std::vector<TELinkweave>(fibers.begin(), fibers.end()), alarms);
}

// Tells the modules in this process first, fibre by fibre, and removes each fibre's jumpers, then
// sends one combined notice each to the clients, the event listeners and the topology. Without a
// TENetNotifyMgr it returns at once and none of these steps runs.
void NotifyFibersDeleted(const std::list<TELinkweave>& fibers) {
  TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
  if (notify == nullptr) return;
  std::list<int> ids;
  for (const TELinkweave& f : fibers) {
    // Notify takes a list, but each fibre is announced on its own. Two fibres, one of them at
    // level 0x3001, therefore cause three Notify calls.
    const std::list<int> one{f.m_iFiberID};
    notify->Notify(FIBER_NOTIFY_DELETED, one);
    if (f.m_iLevel == kWdmLevel) notify->Notify(FIBER_NOTIFY_WDM_DELETED, one);
    DeleteFiberJumpers(f.m_iFiberID);
    ids.push_back(f.m_iFiberID);
  }
  TNFiberToClient::SendDeleteFiberNty(ids);
  SendFiberChangeEvent(fibers, FIBER_CHANGE_DELETED);
  TNFiberAdapter::SendDeleteFiberToTopo(fibers);
}

// Adds the FDNs of both ends of the given fibres to fdns; three fibres ask for six ports. With no
// fibres it returns 0 and leaves fdns as it was.
unsigned int GetFiberPortFdns(const std::vector<TELinkweave>& fibers, std::map<TNCPPortIndex, std::string>& fdns) {
  if (fibers.empty()) return 0;
  std::vector<TNCPPortIndex> ports;
  ports.reserve(fibers.size() * 2);
  for (const TELinkweave& f : fibers) {
    ports.push_back(f.GetSrcPort());
    ports.push_back(f.GetSnkPort());
  }
  // Sorted but not reduced: a port used by two fibres stays in the request twice.
  std::sort(ports.begin(), ports.end());
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const unsigned long rc = itf->GetPortFdnByIndex(ports, fdns);
  if (rc != 0) FiberTraceStep("fiberInvtIf->GetPortFdnByIndex failed!", static_cast<long>(rc));
  return static_cast<unsigned int>(rc);
}

// Works on the caller's own vector, which comes back sorted and without duplicates: {P2, P1, P2}
// becomes {P1, P2}. Callers must not rely on positions in it afterwards.
unsigned int VUDO_fiber::GetPortFdnByIndex(std::vector<TNCPPortIndex>& ports,
                                           std::map<TNCPPortIndex, std::string>& fdns) {
  if (ports.empty()) return 0;
  FiberInventAccessIF* itf = TNFiberAdapter::GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  // std::unique drops only neighbouring equal elements, so the sort has to come first.
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  const unsigned long rc = itf->GetPortFdnByIndex(ports, fdns);
  if (rc != 0) FiberTraceStep("fiberInvtIf->GetPortFdnByIndex failed!", static_cast<long>(rc));
  return static_cast<unsigned int>(rc);
}

// Fills in missing end FDNs in two passes: collect the ports that lack one and resolve them in a
// single lookup, then lock and update fibre by fibre. A non-zero result means that the fibre list
// or the lookup failed; trouble with a single fibre is traced and the result stays 0.
int RefreshPortFDN() {
  std::list<TELinkweave> all;
  unsigned int rc = TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF);
  if (rc != 0) {
    FiberTrace(1, "[RefreshPortFDN] TNSDHDataMgrIF::GetAllFiber failed! %d", static_cast<int>(rc));
    return static_cast<int>(rc);
  }
  FiberTrace(1, "[RefreshPortFDN] lstLinkweave size  %d", static_cast<int>(all.size()));
  std::vector<TNCPPortIndex> ports;
  std::vector<int> ids;
  // A fibre missing both FDNs adds two ports but its ID only once, so the update loop visits it
  // once.
  for (const TELinkweave& f : all) {
    const bool a = f.m_strSrcFDN.empty();
    const bool z = f.m_strSnkFDN.empty();
    if (a) ports.push_back(f.GetSrcPort());
    if (z) ports.push_back(f.GetSnkPort());
    if (a || z) ids.push_back(f.m_iFiberID);
  }
  if (ports.empty()) {
    FiberTrace(1, "[RefreshPortFDN] no fiber need refresh");
    return 0;
  }
  FiberTrace(1, "[RefreshPortFDN] vecPortIndex size:%d", static_cast<int>(ports.size()));
  std::map<TNCPPortIndex, std::string> fdns;
  rc = VUDO_fiber::GetPortFdnByIndex(ports, fdns);
  if (rc != 0) {
    FiberTraceStep("[RefreshPortFDN] VUDO_fiber::GetPortFdnByIndex failed!", static_cast<long>(rc));
    return static_cast<int>(rc);
  }
  // A port the lookup did not return gives an empty string, so that field stays empty and the
  // fibre is picked up again by the next refresh.
  auto fdnOf = [&](const TNCPPortIndex& p) {
    auto it = fdns.find(p);
    return it != fdns.end() ? it->second : std::string();
  };
  for (int id : ids) {
    // Only the two FDN fields change, on the record as it stands under the
    // fibre's lock: a change another command made meanwhile is kept.
    TNGuard guard(kFiberType, static_cast<uint32_t>(id), kObjChange);
    // A fibre that cannot be locked is skipped, and the remaining ones are still handled.
    if (guard.m_iResult != 0) {
      FiberTrace(1, "[RefreshPortFDN] Fail to modifing a fiber. fiberID: %d, errCoed:%d", id, guard.m_iResult);
      continue;
    }
    TELinkweave f;
    if (pSDHDataManager->GetFiberbyID(id, f) != 0) continue;  // deleted meanwhile
    // Tested again on the fresh record: an FDN filled in since the first pass must not be
    // overwritten.
    if (f.m_strSrcFDN.empty()) f.m_strSrcFDN = fdnOf(f.GetSrcPort());
    if (f.m_strSnkFDN.empty()) f.m_strSnkFDN = fdnOf(f.GetSnkPort());
    // The database is written first, and pSDHDataManager is updated only if that worked, so it
    // does not get ahead of the stored record.
    rc = TNFiberDBAccess::ModifyFiber(f);
    if (rc == 0) rc = pSDHDataManager->UpdateFiber(f);
    if (rc != 0) FiberTrace(1, "[RefreshPortFDN] Fail to modifing a fiber. fiberID: %d, errCoed:%d", id, static_cast<int>(rc));
  }
  return 0;
}

// Returns the FDN, MOC and NE ID of both ends for each requested fibre that the caller may see.
// The caller check comes before the request is traced or any fibre is read; a refusal code goes
// into the result field.
void QCmd_GetPortFDNByFiberID(AsnType* reqPtr, AsnType* rspPtr, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnQueryPortPairFromFiberReq*>(reqPtr);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnQueryPortPairFromFiberRsp*>(rspPtr);
  if (req == nullptr || rsp == nullptr) return;
  lwcaller::Caller caller;
  if (const uint32_t refused =
          lwcaller::Check(task, lwcaller::CallerNeed::kToken, {}, lwcaller::kRefused, &caller)) {
    rsp->oResult->result = static_cast<long>(refused);
    return;
  }
  VUDO_util::AsnTrace(req);
  // The set drops repeated IDs, so a fibre asked for twice is looked up once.
  std::set<int> asked;
  for (const auto& i : req->fiberIDList) asked.insert(static_cast<int>(i.Value()));
  std::vector<TELinkweave> fibers;
  unsigned int rc = TNSDHDataMgrIF::GetFiberbyID(std::vector<int>(asked.begin(), asked.end()), fibers);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::GetFiberbyID failed! %d", static_cast<int>(rc));
    rsp->oResult->result = static_cast<long>(rc);
    return;
  }
  // Must stay ahead of the FDN lookup and the fill loop: whatever is still in fibers from here on
  // reaches the response.
  lwcaller::KeepVisibleFibres(caller, fibers);
  std::map<TNCPPortIndex, std::string> fdns;
  rc = GetFiberPortFdns(fibers, fdns);
  // A failed lookup is traced and does not end the command. Ports without an FDN are left unfilled
  // below, and the result is still 0.
  if (rc != 0) FiberTraceStep("TNSDHDataMgrIF::GetPortFdnByIndex failed!", static_cast<long>(rc));
  // Fills one end of a pair only if its FDN parses. Otherwise the failure text, which needs
  // exactly one %s, is traced and the end keeps its initial values, NE ID included.
  auto fill = [&](const TNCPPortIndex& port, long ne, qcommon::QAsnUniResID& out, const char* failure) {
    auto it = fdns.find(port);
    const std::string fdn = it != fdns.end() ? it->second : std::string();
    Plinth::StrUIDParser parser;
    if (!parser.Parse(fdn.c_str())) {
      FiberTrace(1, failure, fdn.c_str());
      return;
    }
    out.strFDN = fdn;
    out.strMOC = parser.GetMOC();
    out.neID = ne;
  };
  std::sort(fibers.begin(), fibers.end());
  for (const TELinkweave& f : fibers) {
    // Appended before the ends are filled, so a fibre appears with its ID even when neither FDN
    // can be parsed.
    qinventoryfiber::QAsnFiberPortpair* pair = rsp->fiberPortpairList.Append();
    pair->iFiberID = f.m_iFiberID;
    fill(f.GetSrcPort(), f.m_llSrcNeID, *pair->aPortIndex, "QCmd_GetPortFDNByFiberID: Parse strAFdn error: %s\n");
    fill(f.GetSnkPort(), f.m_llSnkNeID, *pair->zPortIndex, "QCmd_GetPortFDNByFiberID: Parse strZFdn error: %s\n");
  }
  rsp->oResult->result = 0;
  VUDO_util::AsnTrace(rsp);
}

// Recomputes alarm colours the clients see; changes nothing stored: any
// known caller.
void OnRefreshColorByFiber(AsnType* reqPtr, AsnType*, ZetoGnlTask* task) {
  auto* req = dynamic_cast<asnfiber::AsnFiberInitReq*>(reqPtr);
  if (req == nullptr) return;
  if (lwcaller::Check(task, lwcaller::CallerNeed::kToken) != 0) {
    VUDO_util::TETrace("CheckTokenValid failed\n");
    return;
  }
  VUDO_util::AsnTrace(req);
  FiberTrace(1, " refresh color by client.");
  uint64_t v = ALARMCOMMON_IF_VERSION;
  // Null both when the module offers no such interface and when the returned object is of another
  // type. The version goes in by address, hence the local variable.
  auto* alarm = dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &v));
  if (alarm == nullptr) {
    VUDO_util::TETrace(" get alarmIf failed.");
    return;
  }
  std::list<int> ids;
  for (const auto& i : req->fiberIdList) ids.push_back(static_cast<int>(i.Value()));
  const unsigned long rc = alarm->RefreshColorByFiberID(ids);
  if (rc != 0) FiberTraceStep("call alarmIf->RefreshColorByFiberID failed.", static_cast<long>(rc));
}
