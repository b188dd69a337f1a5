// One package of a deletion: virtual fibres apart, the NEs first when asked
// (taken back on the NEs when the NM then fails), the dependency check, the
// cache and the table, and every notice of the deleted fibres.

#include <algorithm>
#include <set>

#include "FiberChangeNotify.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberDelete.h"
#include "FiberErrors.h"
#include "FiberOnNE.h"
#include "FiberToClient.h"
#include "SDHDataManager.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "TNSDHDataMgrIF.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

void SplitVirtualFibers(const std::list<TELinkweave>& fibers, std::map<int, TELinkweave>& virtualFibers,
                        std::list<TELinkweave>& realFibers) {
  virtualFibers.clear();
  realFibers.clear();
  for (const TELinkweave& f : fibers) {
    if (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL)
      virtualFibers[f.m_iFiberID] = f;
    else
      realFibers.push_back(f);
  }
}

unsigned int GetALLRelateFiber(std::map<int, TELinkweave>& virtualFibers, const std::list<TELinkweave>& realFibers,
                               std::vector<int>& usedIDs, bool forced) {
  std::list<TELinkweave> virtuals;
  if (const uint32_t rc = SDHDataManager::Instance()->GetAllVirtualFiber(virtuals); rc != 0) {
    FiberTraceStep("GetAllVirtualFiber FAILED.", static_cast<long>(rc));
    return rc;
  }
  for (const TELinkweave& v : virtuals) {
    const TNCPPortIndex vSrc = v.GetSrcPort();
    const TNCPPortIndex vSnk = v.GetSnkPort();
    bool related = false;
    for (const TELinkweave& f : realFibers) {
      const TNCPPortIndex fSrc = f.GetSrcPort();
      const TNCPPortIndex fSnk = f.GetSnkPort();
      if (!(fSrc == vSrc || fSrc == vSnk || fSnk == vSrc || fSnk == vSnk)) continue;
      related = true;
      // A virtual fibre that is not deleted with it still uses the fibre.
      if (virtualFibers.count(v.m_iFiberID) == 0) usedIDs.push_back(f.m_iFiberID);
    }
    if (related && forced) virtualFibers[v.m_iFiberID] = v;
  }
  return 0;
}

unsigned int DeleteFiberBatchOnNM(std::list<TELinkweave>& deleted, std::map<int, TELinkweave>& virtualFibers,
                                  const std::list<TELinkweave>& realFibers, FiberDeletePairList& pairs, bool forced,
                                  const std::string& text) {
  std::vector<int> used;
  if (const unsigned int rc = GetALLRelateFiber(virtualFibers, realFibers, used, forced); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "GetALLRelateFiber FAILED.", static_cast<int>(rc));
    return rc;
  }
  deleted.clear();
  for (const auto& v : virtualFibers) deleted.push_back(v.second);
  deleted.insert(deleted.end(), realFibers.begin(), realFibers.end());
  deleted.sort();
  deleted.unique();
  FiberTrace(3, "[OnDeleteFiberOptimize-DeleteFiberBatchOnNM]delete fibers num1=%d", static_cast<int>(deleted.size()));
  if (!forced) {
    const int rc = CheckFiberFromNetWork(deleted, used);
    if (rc != 0) FiberTrace(2, "CheckFiberFromNetWork failed %d, usedFiberID %d!", rc, static_cast<int>(used.size()));
    const std::set<int> usedSet(used.begin(), used.end());
    for (auto it = deleted.begin(); it != deleted.end();) {
      if (usedSet.count(it->m_iFiberID) == 0) {
        ++it;
        continue;
      }
      pairs.emplace_back(*it, TESingleReturn(rc != 0 ? static_cast<unsigned int>(rc) : FIBER_ERR_FIBER_IN_USE));
      it = deleted.erase(it);
    }
  }
  if (deleted.empty()) return 0;
  std::list<int> ids;
  for (const TELinkweave& f : deleted) ids.push_back(f.m_iFiberID);
  const uint32_t rc = TNFiberDBAccess::DeleteBatchFibe(ids);
  for (const TELinkweave& f : deleted) pairs.emplace_back(f, TESingleReturn(rc));
  if (rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "DeleteBatchFiberList FAILED.", static_cast<int>(rc));
    deleted.clear();
    return rc;
  }
  TNFiberAdapter::SendDeleteFiberRelEvent(deleted, text);
  TNFiberAdapter::DefaultDelEdgePointBatch(deleted);
  return 0;
}

TESingleReturn DeleteFiberBatchOnNE(const std::list<TELinkweave>& realFibers, FiberDeletePairList& pairs) {
  if (realFibers.empty()) return TESingleReturn(0);
  size_t ok = 0;
  for (const TELinkweave& f : realFibers) {
    TESingleReturn r = DeleteFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
    if (r.m_ulResult == 0) ++ok;
    pairs.emplace_back(f, r);
  }
  if (ok == realFibers.size()) return TESingleReturn(0);
  return TESingleReturn(ok > 0 ? FIBER_ERR_SOME_FAILED : FIBER_ERR_ALL_FAILED);
}

TESingleReturn DeleteFiberBatchAndNotif(const std::list<TELinkweave>& fibers, int operateOn, bool forced,
                                        const std::string& text, FiberDeletePairList& pairs) {
  std::map<int, TELinkweave> virtualFibers;
  std::list<TELinkweave> real, deleted;
  SplitVirtualFibers(fibers, virtualFibers, real);
  TESingleReturn ne;
  unsigned int nm = 0;
  if (operateOn == 2) return TESingleReturn(0);
  if (operateOn == 3) {
    FiberDeletePairList nePairs;
    ne = DeleteFiberBatchOnNE(real, nePairs);
    if (ne.m_ulResult != 0) FiberTrace(1, "DeleteFiberBatchAndNotif failed. %d", static_cast<int>(ne.m_ulResult));
    std::list<TELinkweave> neDeleted;
    for (auto it = nePairs.begin(); it != nePairs.end();) {
      if (it->second.m_ulResult == 0) {
        neDeleted.push_back(it->first);
        it = nePairs.erase(it);
      } else {
        ++it;
      }
    }
    const size_t before = pairs.size();
    nm = DeleteFiberBatchOnNM(deleted, virtualFibers, neDeleted, pairs, forced, text);
    // Fibres the NEs no longer have but the NM kept go back onto the NEs.
    auto it = pairs.begin();
    std::advance(it, static_cast<long>(before));
    for (; it != pairs.end(); ++it)
      if (it->second.m_ulResult != 0) (void)CreateFiberOnNE(it->first.GetSrcPort(), it->first.GetSnkPort());
    if (nm != 0) {
      // The NM step failed before deciding: every NE-deleted fibre comes back.
      std::set<int> decided;
      auto d = pairs.begin();
      std::advance(d, static_cast<long>(before));
      for (; d != pairs.end(); ++d) decided.insert(d->first.m_iFiberID);
      for (const TELinkweave& f : neDeleted) {
        if (decided.count(f.m_iFiberID) != 0) continue;
        (void)CreateFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
        pairs.emplace_back(f, TESingleReturn(nm));
      }
    }
    pairs.splice(pairs.end(), nePairs);
  } else {
    nm = DeleteFiberBatchOnNM(deleted, virtualFibers, real, pairs, forced, text);
  }
  if (nm == 0) NotifyFibersDeleted(deleted);
  if (ne.m_ulResult == FIBER_ERR_SOME_FAILED)
    return TESingleReturn(nm == 0 ? FIBER_ERR_SOME_FAILED : FIBER_ERR_ALL_FAILED);
  return TESingleReturn(nm);
}

int DeleteFiberImpl(const std::list<TELinkweave>& fibers) {
  if (fibers.empty()) {
    FiberTrace(3, "[DeleteFiberImpl] no fiber need to delete");
    return 0;
  }
  std::list<int> ids;
  for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  if (const uint32_t rc = TNSDHDataMgrIF::DeleteBatchTEFiber(ids); rc != 0) {
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "TNSDHDataMgrIF::DeleteBatchTEFiber", static_cast<int>(rc));
    return static_cast<int>(rc);
  }
  TNFiberAdapter::SendDeleteFiberRelEvent(fibers, "");
  TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
  if (notify == nullptr) return -1;
  notify->Notify(FIBER_NOTIFY_DELETED, ids);
  TNFiberToClient::SendDeleteFiberNty(ids);
  SendFiberChangeEvent(ids, FIBER_CHANGE_DELETED);
  TNFiberAdapter::SendDeleteFiberToTopo(fibers);
  return 0;
}
