// Topology link synchronisation and the topology's link deletion (command 24).

#include "FiberTopoSync.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInvRestAgent.h"
#include "FiberInventAccessIF.h"
#include "FiberOperLog.h"
#include "ZetoSingleton.h"
#include "FiberStartupFuncs.h"
#include "InvRestAgent.h"
#include "LocationInfo.h"
#include "LogGlobal.h"
#include "LogProcess.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "asntopo.h"

using ns_utilmib::TELinkweave;

namespace {

// Both comparisons below use this filter, so other kinds of link in the view neither count as a
// shown fibre nor get listed for deletion.
bool IsFiberLinkType(int type) { return type == 310 || type == 312 || type == 313 || type == 311; }

// Fibres the topology shows: not static or virtual, ends on two NEs and not
// inside one ONE.
bool ShownInTopo(const TELinkweave& f) {
  if (f.m_usType == ns_utilmib::FIBER_TYPE_STATIC || f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL) return false;
  if (f.m_llSrcNeID == f.m_llSnkNeID) return false;
  // A ONE id of 0 does not count as a shared ONE. NEs 5 and 7 that both have ONE id 0 are still
  // shown as linked, while the same two NEs inside ONE 9 are not.
  if (f.m_llSrcOneID != 0 && f.m_llSrcOneID == f.m_llSnkOneID) return false;
  return true;
}

// The link record of a fibre for the topology (the end texts stay empty).
LinkStruct LinkOf(const TELinkweave& f, const std::string& linkId) {
  LinkStruct l;
  l.m_iFiberID = f.m_iFiberID;
  l.m_strTopoLinkID = linkId;
  l.m_iLinkType = f.m_usType;
  l.m_ulSrcOneID = static_cast<unsigned long>(f.m_llSrcOneID);
  l.m_ulSrcNeID = static_cast<unsigned long>(f.m_llSrcNeID);
  l.m_ulSrcSlotID = static_cast<unsigned long>(f.m_llSrcSlotID);
  l.m_ulSrcPortID = static_cast<unsigned long>(f.m_llSrcPortID);
  l.m_ulSnkOneID = static_cast<unsigned long>(f.m_llSnkOneID);
  l.m_ulSnkNeID = static_cast<unsigned long>(f.m_llSnkNeID);
  l.m_ulSnkSlotID = static_cast<unsigned long>(f.m_llSnkSlotID);
  l.m_ulSnkPortID = static_cast<unsigned long>(f.m_llSnkPortID);
  l.m_strLinkName = f.m_strName;
  l.m_iDirection = f.m_ucDirection;
  return l;
}

// Sends the fibres created before the module had started (their creation
// left the topology notice to this run), each mode in one call, and answers
// their ids. Fibres gone since are dropped; those of a failed call are kept
// for the next run.
std::set<int> SendDeferredFibers() {
  std::set<int> sent;
  std::map<int, std::list<TELinkweave>> byMode;
  for (const auto& [id, mode] : TNFiberAdapter::TakeDeferredTopoFibers()) {
    TELinkweave f;
    // A 0 from GetFiberbyID does not prove that f was filled in, so the id is compared as well
    // before the fibre is queued under its mode.
    if (TNSDHDataMgrIF::GetFiberbyID(id, f) == 0 && f.m_iFiberID == id) byMode[mode].push_back(f);
  }
  for (const auto& [mode, fibers] : byMode) {
    const unsigned int rc = TNFiberAdapter::SendCreateFiberToTopo(fibers, mode);
    FiberTrace(1, "[FiberNotifyTopo::syncTopoLink]send created count=%d,error=%d", static_cast<int>(fibers.size()),
               static_cast<int>(rc));
    std::map<int, int> again;
    // Ids go into sent only if their mode's call succeeded. For a failed call they go into again,
    // so one failing mode does not hold back the others.
    for (const TELinkweave& f : fibers) {
      if (rc == 0)
        sent.insert(f.m_iFiberID);
      else
        again[f.m_iFiberID] = mode;
    }
    TNFiberAdapter::KeepDeferredTopoFibers(again);
  }
  return sent;
}

}  // namespace

namespace {

// The cached fibres and the topology's links of view 101 (a failed topology
// read is traced and leaves none): 0, or the cache's code (traced).
uint32_t ReadFibersAndTopo(std::list<TELinkweave>& fibers, std::list<LinkStruct>& topo) {
  if (const uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, UINT64_MAX); rc != 0) {
    FiberTrace(1, "GetAllFiber Failed! ret=%ld", static_cast<long>(rc));
    return rc;
  }
  // A failed read here still returns 0 with no links. getFibersNotinTopo then reports each fibre
  // that should be shown as missing, while getLinksNotinFiber finds nothing stale and so causes no
  // deletions.
  if (GetInvEmfRestAgent().GetPhyLinksByViewID(FIBER_TOPO_VIEW, topo) != 0)
    FiberTrace(1, "GetPhyLinksByViewID Failed!");
  return 0;
}

}  // namespace

// The lock in syncTopoLink belongs to the object, so it keeps two runs apart only if callers share
// this instance.
FiberNotifyTopo& FiberNotifyTopo::Instance() {
  return *ZetoLeaked<FiberNotifyTopo>([] { return new FiberNotifyTopo(); });
}

// A fibre's link id is its DN. On failure linkID is left unchanged, and the code goes only to the
// trace.
void FiberIdToLinkID(int fiberID, std::string& linkID) {
  TELinkweave f;
  if (const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, f); rc != 0) {
    FiberTrace(1, "[FiberIdToLinkID] failed err=%d", static_cast<int>(rc));
    return;
  }
  linkID = f.m_strDN;
}

// Compares by link id: the ids of the fibre links in the topology go into a set, and each fibre
// that should be shown but is not in the set is appended to links. Existing entries in links are
// kept.
uint32_t FiberNotifyTopo::getFibersNotinTopo(std::list<LinkStruct>& links) {
  std::list<TELinkweave> fibers;
  std::list<LinkStruct> topo;
  if (const uint32_t rc = ReadFibersAndTopo(fibers, topo); rc != 0) return rc;
  std::set<std::string> shown;
  const LogGlobal* log = LogGlobal::getInstance();
  for (const LinkStruct& l : topo) {
    // The level is tested before formatting, so the text is built only when it will be logged.
    // snprintf cuts a long name to fit the buffer.
    if (log != nullptr && log->getDevLogLevel() < 3) {
      char line[512];
      snprintf(line, sizeof line, "top link name=%s, type=%d, linkid=%s", l.m_strLinkName.c_str(), l.m_iLinkType,
               l.m_strTopoLinkID.c_str());
      LogProcess::Debug(line, LocationInfo(__FILE__, "getFibersNotinTopo", __LINE__));
    }
    if (IsFiberLinkType(l.m_iLinkType)) shown.insert(l.m_strTopoLinkID);
  }
  for (const TELinkweave& f : fibers) {
    if (!ShownInTopo(f)) continue;
    std::string id;
    // Asks FiberIdToLinkID, as getLinksNotinFiber does, so both directions compare the same kind
    // of id. If they differed, a link could be created by one and deleted by the other.
    FiberIdToLinkID(f.m_iFiberID, id);
    if (shown.count(id) != 0) continue;
    links.push_back(LinkOf(f, id));
  }
  return 0;
}

uint32_t getLinksNotinFiber(std::list<LinkStruct>& links) {
  std::list<TELinkweave> fibers;
  std::list<LinkStruct> topo;
  if (const uint32_t rc = ReadFibersAndTopo(fibers, topo); rc != 0) return rc;
  // The cached fibres indexed by the link id FiberIdToLinkID gives for each.
  // A link is stale unless a fibre that the topology shows has its id.
  auto usable = [](unsigned short type) {
    return type != ns_utilmib::FIBER_TYPE_STATIC && type != ns_utilmib::FIBER_TYPE_VIRTUAL;
  };
  std::map<std::string, unsigned short> typeByLink;
  for (const TELinkweave& f : fibers) {
    std::string id;
    FiberIdToLinkID(f.m_iFiberID, id);
    typeByLink[id] = f.m_usType;
  }
  const LogGlobal* log = LogGlobal::getInstance();
  for (const LinkStruct& l : topo) {
    if (!IsFiberLinkType(l.m_iLinkType)) continue;
    const auto it = typeByLink.find(l.m_strTopoLinkID);
    // A link stays only if its id belongs to a cached fibre of a usable type. A link with no
    // cached fibre is stale, and so is one whose fibre is static or virtual.
    if (it != typeByLink.end() && usable(it->second)) continue;
    links.push_back(l);
    if (log != nullptr && log->getDevLogLevel() < 3) {
      char line[512];
      snprintf(line, sizeof line, "error topo link name=%s, topoid=%s", l.m_strLinkName.c_str(),
               l.m_strTopoLinkID.c_str());
      LogProcess::Debug(line, LocationInfo(__FILE__, "getLinksNotinFiber", __LINE__));
    }
  }
  return 0;
}

uint32_t getLinksNotinFiber(std::list<std::string>& linkIds) {
  std::list<LinkStruct> links;
  const uint32_t rc = getLinksNotinFiber(links);
  // If the inner call fails, it returns before adding any link, so this loop then adds nothing and
  // only the code is passed on.
  for (const LinkStruct& l : links) linkIds.push_back(l.m_strTopoLinkID);
  return rc;
}

// Brings the topology in line with the cache: finds the missing links, sends the deferred fibres,
// creates what is still missing, then deletes stale links. The creation and deletion results are
// only traced, so 0 does not mean that the topology accepted them.
uint32_t FiberNotifyTopo::syncTopoLink() {
  // A run that finds another one in progress returns 0 at once and does not wait.
  std::unique_lock<std::shared_timed_mutex> lock(m_lock, std::try_to_lock);
  if (!lock.owns_lock()) {
    FiberTrace(1, "[FiberNotifyTopo::SyncLinkWithTopoFiber]tryacquire_write failed!");
    return 0;
  }
  std::list<LinkStruct> missing;
  if (const uint32_t rc = getFibersNotinTopo(missing); rc != 0) {
    FiberTrace(1, "[FiberNotifyTopo::syncTopoLink]getFibersNotinTopo error=%d", static_cast<int>(rc));
    return FIBER_ERR_DB;
  }
  // This check has to stay ahead of SendDeferredFibers, which takes the fibres off the deferred
  // list. Returning here leaves that list untouched for a later run.
  FiberInventAccessIF* inv = TNFiberAdapter::GetFiberInvtIf();
  if (inv == nullptr) {
    FiberTrace(1, "[FiberNotifyTopo::syncTopoLink]get fiberInvtIf null,err=%d",
               static_cast<int>(FIBER_ERR_NO_INVENT_ACCESS));
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  const std::set<int> sent = SendDeferredFibers();
  // missing was worked out before the deferred fibres went out, so it can still contain them. With
  // missing {3, 4} and sent {4}, only 3 remains; without this step 4 would be sent twice. Fibres
  // whose deferred call failed are not in sent and stay in missing.
  missing.remove_if([&](const LinkStruct& l) { return sent.count(l.m_iFiberID) != 0; });
  if (const unsigned long rc = inv->SendCreateFiberToTopo(missing, 1800); rc != 0)
    FiberTrace(1, "In FiberNotifyTopo::syncTopoLink: Called SendCreateFiberToTopo, result = %d", static_cast<int>(rc));
  std::list<LinkStruct> stale;
  // Reads the cache and the topology again, after the creations, and does not reuse the first
  // snapshot. The cache's own error code appears only in the trace; the caller gets FIBER_ERR_DB.
  if (const uint32_t rc = getLinksNotinFiber(stale); rc != 0) {
    FiberTrace(1, "[FiberNotifyTopo::syncTopoLink]getLinksNotinFiber: error %d", static_cast<int>(rc));
    return FIBER_ERR_DB;
  }
  const unsigned long rc = inv->SendDeleteFiberToTopo(stale);
  FiberTrace(1, "[FiberNotifyTopo::syncTopoLink]send delete count=%d,error=%d", static_cast<int>(stale.size()),
             static_cast<int>(rc));
  return 0;
}

// Plain function entry to the shared instance. It also returns 0 when another run held the lock
// and nothing was done.
int SyncLinkWithTopoFiber() { return static_cast<int>(FiberNotifyTopo::Instance().syncTopoLink()); }
