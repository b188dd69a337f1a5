// The read-only northbound fibre queries: all fibres, by unique id, for MML,
// by A/Z ports, ids by NE and port, fibres of NEs, ids of given fibres,
// counts per NE and the opposite ends of ports. All read the fibre cache.

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberDebug.h"
#include "FiberLookups.h"
#include "FiberQif.h"
#include "TEOperErrorLogIF.h"
#include "SDHDataManager.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCfgReturn.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

// Answers fibre queries by reading fibres through TNSDHDataMgrIF or SDHDataManager, filtering or
// matching them, and converting them into the response message. The handlers share one shape: cast
// the messages, check the caller with TokenValid (OnGetFiberIDList goes without), read, fill. The
// request and response casts are tested before either message is used. Failures are reported
// differently from handler to handler: some put a code in the result, others return with the
// answer unfilled. No state is kept between calls.
constexpr uint64_t kNoLimit = 0xFFFFFFFFull;
constexpr unsigned long kMaxNodeId = 0x2FFFFF;  // ids above are NEs
// Applies in OnGetFiberForNE when the request names no NE; the other full reads use kNoLimit.
constexpr uint64_t kForNELimit = 100000;

// The queries are reads: any known caller of the message being served. A
// refusal is traced on the module's channel, or through the host's trace
// when `hostTrace` is set.
bool TokenValid(const char* failText, bool hostTrace = false) {
  if (lwcaller::Check(nullptr, lwcaller::CallerNeed::kToken) == 0) return true;
  if (hostTrace)
    VUDO_util::TETrace("%s", failText);
  else
    FiberTrace(1, "%s", failText);
  return false;
}

// Fibres of direction 1 or 3 may also be matched with their ends swapped. OnGetFiberIDList and
// GetFiberOppositePorts both rely on this.
bool Crossable(unsigned char dir) { return dir == 1 || dir == 3; }
// A request for one of the types 310 to 313 must meet a fibre of exactly that type; with another
// requested type the fibre's type is not compared.
bool TypedKind(int type) { return type >= 310 && type <= 313; }

// Builds a port index from a message. An absent shelf or sub-slot becomes -1, which keeps it apart
// from a real number 0. With withOne or withCli off, that part stays 0 or empty, so it cannot make
// two indexes differ; the A/Z query drops the first and the opposite-end query the second.
TNCPPortIndex PortOf(const qcommon::QAsnPortIndex& p, bool withOne, bool withCli) {
  TNCPPortIndex i;
  i.m_ulOneID = withOne ? static_cast<unsigned long>(p.oneID.Value()) : 0;
  i.m_ulNeID = static_cast<unsigned long>(p.neID.Value());
  i.m_iShelfID = p.shelfID ? p.shelfID.get()->Value() : -1;
  i.m_ulSlotID = static_cast<unsigned long>(p.slotID.Value());
  i.m_iSubSlotID = p.subSlotID ? p.subSlotID.get()->Value() : -1;
  i.m_ulPortID = static_cast<unsigned long>(p.portID.Value());
  if (withCli && p.cliname) i.m_strCliName = p.cliname.get()->str();
  return i;
}

}  // namespace

// The flattened form of a fibre the all-fibres answer is built from.
struct FiberNeInfoItem {
  int fiberId = 0, type = 0, level = 0, direction = 0;
  std::string name, uniqueId;
  int srcNe = 0, srcOne = 0, srcSlot = 0, srcPort = 0;
  int snkNe = 0, snkOne = 0, snkSlot = 0, snkPort = 0;
};

// Copies each fibre into a flat item in the order given. The 'll' port ids are narrowed to int
// here, as the answer's fields are filled from int.
std::vector<FiberNeInfoItem> BuildFiberNeInfoItems(const std::list<TELinkweave>& fibers) {
  std::vector<FiberNeInfoItem> items;
  for (const TELinkweave& f : fibers) {
    FiberNeInfoItem i;
    i.fiberId = f.m_iFiberID;
    i.type = f.m_usType;
    i.name = f.m_strName;
    i.uniqueId = f.m_strUniqueID;
    i.level = f.m_iLevel;
    i.direction = f.m_ucDirection;
    i.srcNe = static_cast<int>(f.m_llSrcNeID);
    i.srcOne = static_cast<int>(f.m_llSrcOneID);
    i.srcSlot = static_cast<int>(f.m_llSrcSlotID);
    i.srcPort = static_cast<int>(f.m_llSrcPortID);
    i.snkNe = static_cast<int>(f.m_llSnkNeID);
    i.snkOne = static_cast<int>(f.m_llSnkOneID);
    i.snkSlot = static_cast<int>(f.m_llSnkSlotID);
    i.snkPort = static_cast<int>(f.m_llSnkPortID);
    items.push_back(i);
  }
  return items;
}

// The fibre-information messages of the fibres, microwave links with their
// hybrid capacity.
void FibersToQAsnFiberInfoList(const std::list<TELinkweave>& fibers, qinventoryfiber::QAsnFiberInfoList& out) {
  HybridCapacityMap capacities;
  // Capacities are gathered for the whole list in one call before the loop, which then looks each
  // fibre up in the map.
  FillQMRPortAttrTemplate(fibers, capacities);
  // Each fibre is copied on purpose: its level may be rewritten below, and the caller's list must
  // stay as it is.
  for (TELinkweave f : fibers) {
    qinventoryfiber::QAsnFiberInfo* msg = out.Append();
    if (msg == nullptr) {
      FiberTrace(1, "QAsnFiberInfo point null");
      continue;
    }
    FiberTrace(3, "linkweave: %d name:%s, uniuqeID:%s", f.m_iFiberID, f.m_strName.c_str(), f.m_strUniqueID.c_str());
    // Above 0xEFFF (61439) the level field holds a capacity instead of a level. It is moved into
    // the extended attributes and replaced by a level code. For 70000 the first attribute becomes
    // "70000"; if the lookup leaves its defaults, the level becomes 0xE000 + 7424 = 64768 and the
    // second attribute "0".
    if (f.m_iLevel > 0xEFFF) {
      qcommon::QAsnNVSList* attrs = msg->exAttribList.GetOrCreate();
      qcommon::QAsnNameAndValueString* max = attrs->Append();
      max->name = std::string("hybrid_maxcapcicty");
      max->value = std::to_string(f.m_iLevel);
      int level = 7424, capacity = 0;
      GetFiberMinEndKey(capacities, f, level, capacity);
      // Must follow the use of the old value for the maximum attribute and precede
      // FillQAsnFiberInfoTemplate, which is handed the rewritten copy.
      f.m_iLevel = 0xE000 + level;
      qcommon::QAsnNameAndValueString* lv = attrs->Append();
      lv->name = std::string("hybrid_capacitylevel");
      lv->value = std::to_string(capacity);
    }
    FillQAsnFiberInfoTemplate(f, msg, 0);
  }
}

void OnGetAllFiberInfo(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::AsnNetGetAllFiberInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::AsnNetGetAllFiberInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) return;
  if (!TokenValid("CheckTokenValid failed\n", true)) return;
  std::list<TELinkweave> fibers;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, kNoLimit);
  if (rc != 0) {
    // A failed read is only traced: the handler returns before anything is put into the answer.
    FiberTrace(1, "OnGetAllFiberInfo GetAllFiber failed.%d", static_cast<int>(rc));
    return;
  }
  for (const FiberNeInfoItem& i : BuildFiberNeInfoItems(fibers)) {
    qinventoryfiber::AsnFiberLink* l = rsp->fiberInfolist.Append();
    // The message's fiberID carries the unique id text, not the numeric fibre id.
    l->fiberID = i.uniqueId;
    *l->name.GetOrCreate() = i.name;
    *l->directioon.GetOrCreate() = static_cast<long long>(i.direction);
    *l->level.GetOrCreate() = static_cast<long long>(i.level);
    // Both ends are answered with oneID 0, whatever the item holds.
    l->srcPort->oneID = 0;
    l->srcPort->neID = i.srcNe;
    l->srcPort->slotID = i.srcSlot;
    l->srcPort->portID = i.srcPort;
    l->snkPort->oneID = 0;
    l->snkPort->neID = i.snkNe;
    l->snkPort->slotID = i.snkSlot;
    l->snkPort->portID = i.snkPort;
  }
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnGetFiberbyUniqueID(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberLinkInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberLinkInfoRsp*>(rspIn);
  VUDO_util::TESimpleTimeGuard timing("OnGetFiberbyUniqueID");
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "[OnGetFiberbyUniqueID]Parameter Invalid.\n");
    return;
  }
  if (!TokenValid("[OnGetFiberbyUniqueID]CheckTokenValid failed\n")) return;
  std::list<TELinkweave> fibers;
  uint32_t code = 0;
  // An empty id list asks for all fibres. If that read fails, the code still reaches the result at
  // the end, together with whatever the list holds.
  if (req->fiberIDList.size() == 0) {
    code = TNSDHDataMgrIF::GetAllFiber(fibers, kNoLimit);
    if (code != 0) FiberTrace(1, "[OnGetFiberbyUniqueID]GetAllFiber error = %d", static_cast<int>(code));
  } else {
    // The set drops ids named twice, so the traced count is that of distinct ids.
    std::set<std::string> ids;
    for (const AsnOcts& o : req->fiberIDList) ids.insert(o.str());
    FiberTrace(3, "[OnGetFiberbyUniqueID]fiber's count is %d", static_cast<int>(ids.size()));
    std::map<std::string, uint64_t> missing;
    code = TNSDHDataMgrIF::GetFiberbyUniqueID(ids, fibers, missing);
    // An error ends the query only when no fibre was found. With some found, the handler goes on
    // and answers the fibres along with the error.
    if (code != 0 && fibers.empty()) {
      FiberTrace(1, "[OnGetFiberbyUniqueID]GetFiberbyUniqueID err=%d", static_cast<int>(code));
      rsp->result->result = static_cast<int>(code);
      return;
    }
    if (!missing.empty()) {
      // The overall result is the code of the first missing id in text order, while the entries
      // below all carry FIBER_ERR_NO_FIBER. With "b" missing by code 7 and "a" by code 5, the
      // result is 5 and two entries are listed, "a" before "b".
      code = static_cast<uint32_t>(missing.begin()->second);
      qcommon::QAsnErrInfoList* list = rsp->result->errList.GetOrCreate();
      for (const auto& [text, c] : missing) {
        qcommon::QAsnErrInfo* e = list->Append();
        *e->objName.GetOrCreate() = text;
        e->errCode = static_cast<int>(FIBER_ERR_NO_FIBER);
        (void)c;
      }
    }
  }
  Linkweave2QAsnFiberLst(fibers, rsp->fiberInfoList);
  rsp->result->result = static_cast<int>(code);
}

void OnGetAllFiberForMML(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberLinkInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberLinkInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "[OnGetAllFiberForMML]Parameter Invalid");
    return;
  }
  if (!TokenValid("CheckTokenValid failed\n", true)) return;
  VUDO_util::TEOperErrorLogGuard errors;
  VUDO_util::TEOperErrorLogIF* log = errors.Log();
  std::list<TELinkweave> fibers;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, kNoLimit);
  if (rc != 0) {
    FiberTrace(1, "[OnGetAllFiberForMML]Failed to get the information of fibers!");
    if (log != nullptr) log->AddError(rc, std::string());
    return;
  }
  Linkweave2QAsnFiberLst(fibers, rsp->fiberInfoList);
  if (log != nullptr) {
    log->SetResult(0);
    log->FillQErrInfoReturn(*rsp->result);
  }
}

void OnGetFiberByAZ(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberInfoReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberInfoRsp*>(rspIn);
  // A missing task is traced but does not stop the query, as the task is not used further on.
  if (task == nullptr) FiberTrace(1, "[OnGetFiberByAZ] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  if (!TokenValid("[OnGetFiberByAZ] CheckTokenValid failed.")) return;
  VUDO_util::TEOperErrorLogGuard errors;
  VUDO_util::TEOperErrorLogIF* log = errors.Log();
  FiberTrace(3, "OnGetFiberByAZ begin");
  std::list<SDHDataManager::PortPair> pairs;
  for (const qinventoryfiber::QAsnSrcSnkInfo& s : req->srcSnkInfoList) {
    const TNCPPortIndex src = PortOf(*s.src, false, true), snk = PortOf(*s.snk, false, true);
    pairs.emplace_back(src, snk);
    // With direct equal to 1 the pair is searched both ways: A to B adds the pairs (A, B) and (B,
    // A). Otherwise only the given orientation is searched.
    if (s.direct.Value() == 1) pairs.emplace_back(snk, src);
  }
  std::vector<int> ids;
  std::list<SDHDataManager::PortPair> notFound;
  SDHDataManager* cache = SDHDataManager::Instance();
  // Without a cache instance the query fails with this fixed code and takes the same error path as
  // a failed lookup.
  const uint32_t rc = cache != nullptr ? cache->GetFiberIDByPortPairs(pairs, ids, notFound) : 0x42008101u;
  if (rc != 0) {
    FiberTrace(1, "OnGetFiberByAZ TNSDHDataMgrIF::GetFiberIDByPortIndex failed.");
    if (log != nullptr) {
      log->AddError(rc, std::string());
      log->FillQErrInfoReturn(*rsp->result);
    }
    return;
  }
  // A fibre found through both orientations is listed once.
  std::sort(ids.begin(), ids.end());
  // std::unique removes only neighbours, so this depends on the sort above. Ids 7, 3, 7 become 3,
  // 7.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::list<PairPort> virtualPairs;
  // Port pairs without a fibre are passed on as candidates for virtual fibres. A pair searched
  // both ways can appear here in both orientations.
  for (const auto& p : notFound) {
    PairPort pp;
    pp.m_srcPort = p.first;
    pp.m_snkPort = p.second;
    virtualPairs.push_back(pp);
  }
  std::list<TELinkweave> fibers;
  // This call is handed the answer's result to fill. On failure the handler returns without
  // writing the log over it, so the result stays as the call left it.
  if (GetFiberByAZPorts(ids, virtualPairs, fibers, &*rsp->result) != 0) {
    FiberTrace(1, "OnGetFiberByAZ GetFiberAndVirtualFiber failed.");
    return;
  }
  Linkweave2QAsnFiberLst(fibers, rsp->fiberInfoList);
  if (log != nullptr) log->FillQErrInfoReturn(*rsp->result);
  FiberTrace(3, "OnGetFiberByAZ end");
}

// Reads all fibres and keeps the unique ids of those that pass three filters: type, both ends on
// NEs, and the requested place. The task is not used.
void OnCorbaGetFiberIDByNE(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberIDReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberIDRsp*>(rspIn);
  VUDO_util::TESimpleTimeGuard timing("OnCorbaGetFiberIDByNE");
  if (req == nullptr || rsp == nullptr) {
    FiberTrace(1, "[OnCorbaGetFiberIDByNE]Parameter Invalid");
    return;
  }
  if (!TokenValid("[OnCorbaGetFiberIDByNE] CheckTokenValid failed")) return;
  std::list<TELinkweave> fibers;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, kNoLimit);
  if (rc == 0) {
    // An empty type list lets every type pass.
    std::set<int> types;
    for (const AsnTinyInt& t : req->typeList) types.insert(t.Value());
    const long one = req->oneID.Value(), ne = req->neID.Value(), slot = req->slotID.Value(), port = req->portID.Value();
    for (const TELinkweave& f : fibers) {
      if (!types.empty() && types.count(f.m_usType) == 0) continue;
      // Both ends must be above the node limit; one end at or below 3145727 is enough to leave the
      // fibre out.
      if (static_cast<unsigned long>(f.m_llSrcNeID) <= kMaxNodeId ||
          static_cast<unsigned long>(f.m_llSnkNeID) <= kMaxNodeId)
        continue;
      bool take = false;
      // Zero works as a wildcard, and the first zero field ends the narrowing. NE 5000000 with
      // slot 3 and port 0 takes the fibres with either end on that board; with slot 0 the port is
      // ignored. The oneID counts only while the NE is 0. Slot and port are always compared on the
      // same end as the NE, so the slot of one end cannot pair with the NE of the other.
      if (one == 0 && ne == 0)
        take = true;
      else if (ne == 0)
        take = f.m_llSrcOneID == one || f.m_llSnkOneID == one;
      else if (slot == 0)
        take = f.m_llSrcNeID == ne || f.m_llSnkNeID == ne;
      else if (port == 0)
        take = (f.m_llSrcNeID == ne && f.m_llSrcSlotID == slot) || (f.m_llSnkNeID == ne && f.m_llSnkSlotID == slot);
      else
        take = (f.m_llSrcNeID == ne && f.m_llSrcSlotID == slot && f.m_llSrcPortID == port) ||
               (f.m_llSnkNeID == ne && f.m_llSnkSlotID == slot && f.m_llSnkPortID == port);
      if (take) *rsp->fiberIDList.Append() = f.m_strUniqueID;
    }
  }
  // The read's code is reported here for success and failure alike; after a failure the id list is
  // empty.
  VUDO_util::CfgFillRspRslt(rc, *rsp->result);
  FiberTrace(3, "[OnCorbaGetFiberIDByNE] CheckTokenValid failed=%d", static_cast<int>(rc));
}

void OnGetFiberForNE(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnQueryFiberForNEReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberLinkInfoRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "OnGetFiberForNE() Parameter Invalid.\n");
    return;
  }
  if (!TokenValid("[OnGetFiberForNE] CheckTokenValid failed.")) return;
  VUDO_util::TEOperErrorLogGuard errors;
  VUDO_util::TEOperErrorLogIF* log = errors.Log();
  std::list<uint64_t> nes;
  for (const AsnTinyInt& n : req->neIDList) nes.push_back(static_cast<uint64_t>(static_cast<unsigned int>(n.Value())));
  FiberTrace(3, "nelist size: %u", static_cast<unsigned>(nes.size()));
  std::list<TELinkweave> fibers;
  // Without NEs in the request the whole network is read, up to kForNELimit fibres; otherwise only
  // the fibres of the listed NEs are asked for.
  const uint32_t rc =
      nes.empty() ? TNSDHDataMgrIF::GetAllFiber(fibers, kForNELimit) : TNSDHDataMgrIF::GetFiberByNEList(nes, fibers);
  if (rc != 0) {
    FiberTrace(1, "Failed to get the information of fibers by NE! %d", static_cast<int>(rc));
    if (log != nullptr) log->AddError(rc, std::string());
    return;
  }
  FiberTrace(3, "TNSDHDataMgrIF::GetAllFiber fiberlist size:%d.", static_cast<int>(fibers.size()));
  FibersToQAsnFiberInfoList(fibers, rsp->fiberInfoList);
  if (log != nullptr) {
    log->SetResult(0);
    log->FillQErrInfoReturn(*rsp->result);
  }
}

// Finds for each wanted fibre the first matching fibre between its two NEs and appends its numeric
// id. A wanted fibre without a match adds nothing, so the answer can be shorter than the request
// and its positions need not line up with it.
void OnGetFiberIDList(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberIDListReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberIDListRsp*>(rspIn);
  if (task == nullptr) FiberTrace(1, "[OnGetFiberIDList] pTask is null");
  if (req == nullptr || rsp == nullptr) return;
  // No token check: the ids of fibres are read by every caller.
  VUDO_util::TEOperErrorLogGuard errors;
  for (const qinventoryfiber::QAsnFiberInfo& want : req->fiberList) {
    const qcommon::QAsnPortIndex& ws = *want.srcPort;
    const qcommon::QAsnPortIndex& wk = *want.snkPort;
    const long sNe = ws.neID.Value(), sSlot = ws.slotID.Value(), sPort = ws.portID.Value();
    const long kNe = wk.neID.Value(), kSlot = wk.slotID.Value(), kPort = wk.portID.Value();
    const int type = want.type.Value();
    const int dir = want.direction.Value();
    std::list<TELinkweave> between;
    // The return code is not looked at: an empty list is what counts as nothing found, and the
    // loop moves on to the next wanted fibre.
    TNSDHDataMgrIF::GetFiberBetweenNE(static_cast<uint64_t>(sNe), static_cast<uint64_t>(kNe), between);
    if (between.empty()) {
      FiberTrace(2, "fiber: GetSrcSnkSameFiber empty in OnGetFiberIDList!");
      continue;
    }
    for (const TELinkweave& c : between) {
      if (TypedKind(type) && c.m_usType != type) continue;
      // A wanted port of 0 names a whole board. A fibre then matches by the NE and slot of that
      // end alone, without regard to the other end's slot and port or to the direction.
      const bool bySrcBoard = sPort == 0 && c.m_llSrcNeID == sNe && c.m_llSrcSlotID == sSlot;
      const bool bySnkBoard = kPort == 0 && c.m_llSnkNeID == kNe && c.m_llSnkSlotID == kSlot;
      const bool same = c.m_llSrcNeID == sNe && c.m_llSrcSlotID == sSlot && c.m_llSrcPortID == sPort &&
                        c.m_llSnkNeID == kNe && c.m_llSnkSlotID == kSlot && c.m_llSnkPortID == kPort &&
                        c.m_ucDirection == dir;
      // The same fibre recorded with its ends swapped also matches, but only if its direction
      // equals the wanted one and is 1 or 3.
      const bool crossed = c.m_llSnkNeID == sNe && c.m_llSnkSlotID == sSlot && c.m_llSnkPortID == sPort &&
                           c.m_llSrcNeID == kNe && c.m_llSrcSlotID == kSlot && c.m_llSrcPortID == kPort &&
                           c.m_ucDirection == dir && Crossable(c.m_ucDirection);
      if (bySrcBoard || bySnkBoard || same || crossed) {
        *rsp->trailIDList.Append() = c.m_iFiberID;
        // Stops at the first match, so one wanted fibre yields at most one id, even where a board
        // match would fit several.
        break;
      }
    }
  }
  if (errors.Log() != nullptr) errors.Log()->FillQErrInfoReturn(*rsp->result);
}

void OnGetFiberCountForNE(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberStatisticReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberStatisticRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "OnGetFiberCountForNE() Parameter Invalid.\n");
    return;
  }
  if (!TokenValid("[OnGetFiberCountForNE] CheckTokenValid failed.")) return;
  std::list<uint64_t> nes;
  for (const AsnTinyInt& n : req->neIDList) nes.push_back(static_cast<uint64_t>(static_cast<unsigned int>(n.Value())));
  std::map<uint64_t, int> counts;
  const uint32_t rc = TNSDHDataMgrIF::GetFiberCountOfNE(nes, counts);
  if (rc != 0) {
    FiberTrace(1, "Failed to get the information of fibers by fiberID! %d", static_cast<int>(rc));
    return;
  }
  // Walks the requested list rather than the map, so the request's order and repeats are kept and
  // an NE without a count still gets an entry. For NEs 7, 9, 7 and a count of 2 for NE 7 alone,
  // the answer is 2, 0, 2.
  for (uint64_t ne : nes) {
    qinventoryfiber::QAsnFiberStatistic* s = rsp->fiberStatisticList.Append();
    s->neID = static_cast<int>(ne);
    auto c = counts.find(ne);
    s->fiberCount = static_cast<long long>(c != counts.end() ? c->second : 0);
  }
  VUDO_util::CfgFillRspRslt(0, *rsp->result);
}

// Per requested port (flag: the port is a source) the opposite end of the
// first fibre on it, ordered by port.
unsigned int GetFiberOppositePorts(const std::list<std::pair<TNCPPortIndex, bool>>& ports,
                                   std::map<TNCPPortIndex, TNCPPortIndex>& out) {
  // All fibres are read once and scanned again for each port, so the cost grows with ports times
  // fibres.
  std::list<TELinkweave> fibers;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, kNoLimit);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::GetAllFiber", static_cast<long>(rc));
    return rc;
  }
  // The request names ports without CLI names: a port is matched by NE,
  // shelf, slot, sub-slot and port.
  for (const auto& [port, isSrc] : ports) {
    // The result has one entry per port. A port listed both as source and as sink keeps the
    // opposite end found first, and the later entry is skipped.
    if (out.count(port) != 0) continue;
    for (const TELinkweave& f : fibers) {
      const TNCPPortIndex src = f.GetSrcPort(), snk = f.GetSnkPort();
      const bool cross = Crossable(f.m_ucDirection);
      const bool atSrc = src.isEqualOther(port), atSnk = snk.isEqualOther(port);
      // The end that fits the port's role matches for any direction, while the other end needs
      // direction 1 or 3. For a fibre A to B of direction 2, asking for B as a source finds
      // nothing; with direction 1 it finds A.
      if (isSrc ? atSrc : (cross && atSrc)) {
        out[port] = snk;
        break;
      }
      if (isSrc ? (cross && atSnk) : atSnk) {
        out[port] = src;
        break;
      }
    }
  }
  // A port without a matching fibre gets no entry and is not an error.
  return 0;
}

void OnQifGetFiberAByZ(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask*) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnGetFiberOppositeReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnGetFiberOppositeRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  if (!TokenValid("[OnQifGetFiberAByZ] CheckTokenValid failed.")) return;
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  std::list<std::pair<TNCPPortIndex, bool>> ports;
  // The oneID is kept because it is written back with the port in the answer; the CLI name is left
  // out, in line with the matching in GetFiberOppositePorts.
  for (const qinventoryfiber::QAsnFiberPort& p : req->fiberPortList)
    ports.emplace_back(PortOf(*p.portIndex, true, false), p.isSrc.Value() == 1);
  std::map<TNCPPortIndex, TNCPPortIndex> opposite;
  const unsigned int rc = GetFiberOppositePorts(ports, opposite);
  // The list is created even when the read failed, so the answer then holds an empty list beside
  // the error code.
  qinventoryfiber::QAsnFiberOppositePortList* list = rsp->oppositePortList.GetOrCreate();
  for (const auto& [port, other] : opposite) {
    qinventoryfiber::QAsnFiberOppositePort* e = list->Append();
    TNCPPortIndex2QAsnPortIndex(port, port.m_ulOneID, *e->fiberPort);
    TNCPPortIndex2QAsnPortIndex(other, other.m_ulOneID, *e->oppositePort);
  }
  rsp->errCode = static_cast<int>(rc);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}
