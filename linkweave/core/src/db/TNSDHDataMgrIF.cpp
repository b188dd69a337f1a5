// The lock-taking access layer to the fibre cache, and the compound lookups
// built on it.
#include "TNSDHDataMgrIF.h"

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPipeDBAccess.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "VUDOTrace.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {
// The two type codes are the first argument of each guard in this file. kRootRead goes with
// TNGuardRoot, which is given no id and serves the lookups over many fibres. The kObj modes go
// with TNGuard, which is given the id of the one object to read, change or delete.
constexpr int kFiberType = 1;
constexpr int kJumperType = 2;
constexpr int kRootRead = 0x12;
constexpr int kObjRead = 2;
constexpr int kObjChange = 3;
constexpr int kObjDelete = 4;
}  // namespace

// An id of 0 returns success with out untouched, so a 0 return alone does not prove that a fibre
// was found. A caller that can pass 0 has to compare out.m_iFiberID with the id it asked for, as
// SendDeferredFibers does.
uint32_t TNSDHDataMgrIF::GetFiberbyID(int id, TELinkweave& out) {
  if (id == 0) return 0;
  TNGuard guard(kFiberType, static_cast<uint32_t>(id), kObjRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  // The probe comes first so that an uncached id gets the distinct code FIBER_ERR_NOT_CACHED.
  // Probe and copy run under the same guard, which is held until the return.
  TELinkweave* f = pSDHDataManager->FindFiber(id);
  if (f == nullptr) return FIBER_ERR_NOT_CACHED;
  return pSDHDataManager->GetFiberbyID(id, out);
}

// An empty id list returns 0 before any lock is taken, and out keeps what it held. This code does
// not clear out either, so pass an empty list if old entries must not be mistaken for results.
uint32_t TNSDHDataMgrIF::GetFiberbyID(const std::vector<int>& ids, std::list<TELinkweave>& out) {
  if (ids.empty()) return 0;
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetFiberbyID(ids, out);
}

uint32_t TNSDHDataMgrIF::GetFiberbyID(const std::vector<int>& ids, std::vector<TELinkweave>& out) {
  if (ids.empty()) return 0;
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetFiberbyID(ids, out);
}

// Unlike the overloads for signed ids, this one has no early return for an empty list and clears
// out itself. The clear comes after the lock check, so a refused lock leaves the caller's old
// entries in place.
uint32_t TNSDHDataMgrIF::GetFiberbyID(const std::vector<unsigned int>& ids, std::list<TELinkweave>& out) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  out.clear();
  return pSDHDataManager->GetFiberbyID(ids, out);
}

uint32_t TNSDHDataMgrIF::GetFiberbyID(const AsnIntList& ids, std::list<TELinkweave>& out) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetFiberbyID(ids, out);
}

// Wraps the id in a one-element vector, so this takes the type-wide read lock instead of the lock
// on that id. An id of 0 is not filtered out here, since {0} is not an empty list, and the
// FindFiber probe of the single-fibre overload is not made.
uint32_t TNSDHDataMgrIF::GetFiberbyID(int id, std::list<TELinkweave>& out) {
  return GetFiberbyID(std::vector<int>{id}, out);
}

uint32_t TNSDHDataMgrIF::GetSomeRangeFiber(const std::list<int>& ids, std::list<TELinkweave>& out) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  // Cleared only once the lock is held: after a refusal the caller still has its previous list,
  // together with the error code.
  out.clear();
  return pSDHDataManager->GetFiberbyID(ids, out);
}

// maxCount is handed to the cache as it is. Callers that want the whole cache pass a very large
// number, such as 0xFFFFFFFF or UINT64_MAX.
uint32_t TNSDHDataMgrIF::GetAllFiber(std::list<TELinkweave>& out, uint64_t maxCount) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  out.clear();
  return pSDHDataManager->GetAllFiber(out, maxCount);
}

uint32_t TNSDHDataMgrIF::GetFiberbyUniqueID(const std::string& uniqueId, TELinkweave& out) {
  if (uniqueId.empty()) return 0;
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  // The result of the cache lookup is not passed on, so 0 here means only that the lock was
  // granted or that uniqueId was empty. Whether a fibre was found has to be read from out.
  pSDHDataManager->GetFiberbyUniqueID(uniqueId, out);
  return 0;
}

uint32_t TNSDHDataMgrIF::GetFiberCountOfNE(const std::list<uint64_t>& neIds, std::map<uint64_t, int>& counts) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  counts.clear();
  return pSDHDataManager->GetFiberCountOfNE(neIds, counts);
}

uint32_t TNSDHDataMgrIF::GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds) {
  if (ids.empty()) return 0;
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return pSDHDataManager->GetResIDByFiberIDs(ids, resIds);
}

// With no return value, a refused lock and a failed lookup look the same to the caller: id keeps
// its old value. Set id beforehand to something that cannot be a real fibre id, and test for that
// afterwards.
void TNSDHDataMgrIF::GetFiberIdByNativeID(const std::string& nativeId, int& id) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return;
  // The lookup writes to a local, so whatever it leaves there on failure never reaches the
  // caller's id.
  int found = 0;
  if (pSDHDataManager->GetFiberIdByNativeID(nativeId, found) == 0) id = found;
}

uint32_t TNSDHDataMgrIF::GetAllPortIndex(std::list<ns_utilmib::TNCPPortIndex>& out) {
  return pSDHDataManager->GetAllPortIndex(out);
}

uint32_t TNSDHDataMgrIF::GetPortUseState(const ns_utilmib::TNCPPortIndex& port, uint16_t& state) {
  state = pSDHDataManager->GetPortUseState(port);
  return 0;
}

uint32_t TNSDHDataMgrIF::GetFiberIDByPortIndex(const std::list<PortPair>& pairs, std::vector<int>& ids,
                                               std::list<PortPair>& notFound) {
  return pSDHDataManager->GetFiberIDByPortIndex(pairs, ids, notFound);
}

// Works in two stages. Pairs the cache can resolve become ids and are fetched together; pairs it
// hands back in left are then searched for among the virtual fibres. Both stages fill the same out
// list.
uint32_t TNSDHDataMgrIF::GetFiberInfoByPortIndex(const std::list<PortPair>& pairs, std::list<TELinkweave>& out) {
  std::vector<int> ids;
  std::list<PortPair> left;
  uint32_t rc = pSDHDataManager->GetFiberIDByPortIndex(pairs, ids, left);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::GetFiberIDByPortIndex failed.");
    return rc;
  }
  // If no pair was resolved, ids is empty and this call returns 0 at once, so the search for the
  // left-over pairs below still runs.
  rc = GetFiberbyID(ids, out);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::GetFiberbyID failed.");
    return rc;
  }
  if (!left.empty()) {
    std::list<TELinkweave> all;
    GetAllFiber(all, 0xFFFFFFFF);
    for (const TELinkweave& f : all) {
      if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) continue;
      // The match depends on direction. For a left-over pair (A, B), a virtual fibre from A to B
      // is added, but one from B to A is not. A pair that occurs twice in left adds its fibre
      // twice.
      for (const PortPair& p : left)
        if (f.GetSrcPort() == p.first && f.GetSnkPort() == p.second) out.push_back(f);
    }
  }
  return 0;
}

uint32_t TNSDHDataMgrIF::ModifyJumper(const TEJumper& jumper) {
  TNGuard guard(kJumperType, static_cast<uint32_t>(jumper.m_iJumperID), kObjChange);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  // The database is written first and the cache only after success, so a failed write leaves the
  // cached jumper as it was. The change lock on this jumper covers both steps.
  uint32_t rc = TNJumperDBAccessDAO::ModifyJumper(jumper);
  if (rc != 0) {
    VUDO_util::TETrace("Fail to modifing a jumper %d: !", jumper.m_iJumperID);
    return rc;
  }
  pSDHDataManager->UpdateJumper(jumper);
  return 0;
}

// The delete lock comes first, so that a refused lock leaves the rows and the
// cache as they were, and no reader sees a cached fibre whose row is gone.
uint32_t TNSDHDataMgrIF::DeleteTEFiber(int id) {
  if (id == 0) return 0;
  TNGuard guard(kFiberType, static_cast<uint32_t>(id), kObjDelete);
  if (guard.m_iResult != 0) {
    FiberTrace(1, "[TNSDHDataMgrIF::DeleteTEFiber] lock of fiber %d refused: %d, nothing deleted", id, guard.m_iResult);
    return static_cast<uint32_t>(guard.m_iResult);
  }
  // The row and its pipe relations in one transaction; the cache follows
  // only what was committed.
  bool relations = false;
  // relations is read only after a failure, where it picks the trace text that also mentions the
  // pipe. It does not affect the returned code.
  const uint32_t rc = TNFiberDBAccess::DeleteFibersAndRelations(std::list<int>{id}, true, &relations);
  if (rc != 0) {
    if (relations)
      VUDO_util::TETrace("Fail to deleting a fiber and pipe ID = %d!", id);
    else
      VUDO_util::TETrace("Fail to deleting a fiber ID = %d!", id);
    return rc;
  }
  // The guard is still in scope here, so the delete lock is held until the cache entry has been
  // removed as well.
  pSDHDataManager->RemoveNode(id, SDHDataManager::TYPE_FIBER);
  return 0;
}

// Loads the whole cache into fibers and then prunes it in place to the fibres that touch neId. On
// a failed read the list is emptied, so the caller never works on a partial answer.
uint32_t GetFiberOnNMForSYN(uint64_t neId, std::list<TELinkweave>& fibers) {
  uint32_t rc = TNSDHDataMgrIF::GetAllFiber(fibers, 0xFFFFFFFF);
  if (rc != 0) {
    FiberTraceStep("GetFiberOnNMForSYN GetAllFiber error.", static_cast<long>(rc));
    fibers.clear();
    return rc;
  }
  const long ne = static_cast<long>(neId);
  for (auto it = fibers.begin(); it != fibers.end();) {
    const bool src = it->m_llSrcNeID == ne, snk = it->m_llSnkNeID == ne;
    bool keep = it->m_usType != 6 && (src || snk);
    // src != snk means that just one end is on the NE, and then both end NEs must pass
    // IsSupportCSFiber. With neId 5, a fibre 5 to 5 stays without that test, 5 to 7 stays only if
    // 5 and 7 both pass, and 7 to 9 is already out.
    if (keep && src != snk)
      keep = TNFiberAdapter::IsSupportCSFiber(static_cast<unsigned long>(it->m_llSrcNeID)) &&
             TNFiberAdapter::IsSupportCSFiber(static_cast<unsigned long>(it->m_llSnkNeID));
    // erase returns the element after the removed one, which is why the loop header has no
    // increment. Adding one would skip elements.
    it = keep ? std::next(it) : fibers.erase(it);
  }
  return 0;
}

void GetFiberInManagedDomain(const std::vector<int>& ids, int, std::vector<TELinkweave>& out) {
  if (TNSDHDataMgrIF::GetFiberbyID(ids, out) != 0)
    VUDO_util::TETrace("Failed to get fiber by id:when get fibers in managed domain!");
}

// Both id lists are input and output: on success they hold only the ids that were found, and
// fibers holds the matching records. A return of -1 means stop, with the reason in result.retCode.
// A return of 0 means go on, and retCode is then set to 1 if something was missing, or left alone
// if the counts agree.
int CheckFiberOrPipeExist(std::list<int>& pipeIds, std::list<int>& fiberIds, std::list<TELinkweave>& fibers,
                          AsnSingleReturn& result) {
  uint32_t rc = TNSDHDataMgrIF::GetSomeRangeFiber(fiberIds, fibers);
  if (rc != 0) {
    FiberTrace(1, "OnFiberRename GetSomeRangeFiber error.");
    result.retCode->Set(static_cast<int32_t>(rc));
    return -1;
  }
  std::vector<TEFiberPipe> pipes;
  rc = TNFiberPipeDBAccessDAO::GetPartPipe(std::vector<int>(pipeIds.begin(), pipeIds.end()), pipes);
  if (rc != 0) {
    FiberTrace(1, "Fail to get the fiberpipes from fiber!");
    result.retCode->Set(static_cast<int32_t>(rc));
    return -1;
  }
  if (fibers.empty() || pipes.empty()) {
    FiberTrace(1, "No exist fiber or pipe to add, fiberCnt:%d, pipeCnt:%d", static_cast<int>(fibers.size()),
               static_cast<int>(pipes.size()));
    result.retCode->Set(-1);
    return -1;
  }
  // The requested counts must be saved before the lists are overwritten. If fiberIds was {3, 4, 5}
  // and 4 is gone, it becomes {3, 5}; 2 differs from 3, so retCode is set to 1 while the function
  // still returns 0.
  const size_t fiberCount = fiberIds.size(), pipeCount = pipeIds.size();
  fiberIds.clear();
  for (const TELinkweave& f : fibers) fiberIds.push_back(f.m_iFiberID);
  pipeIds.clear();
  for (const TEFiberPipe& p : pipes) pipeIds.push_back(p.m_iPipeId);
  if (fiberIds.size() != fiberCount || pipeIds.size() != pipeCount) result.retCode->Set(1);
  return 0;
}
