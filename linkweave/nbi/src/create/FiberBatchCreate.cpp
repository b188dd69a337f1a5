// Creation of a prepared list of fibres: on the NEs first where they support
// it, then verified and stored in the NM in one batch with its created
// event, default edge points, the topology and the notifications, with the
// undo of what failed. Each fibre is stored once: the NM side verifies and
// completes the records (FillFiberInfo) and stores them together.

#include <algorithm>
#include <map>
#include <set>

#include "FiberChangeNotify.h"
#include "FiberCreate.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberNbiCreate.h"
#include "FiberOnNE.h"
#include "FiberToClient.h"
#include "FiberUtil.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "ScriptPortStateCache.h"
#include "TENetNotifyMgr.h"
#include "TNFiberAdapter.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"

using ns_utilmib::TELinkweave;

namespace {

bool ImportRunning() {
  ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
  return imports != nullptr && imports->IsImportRunning();
}

}  // namespace

namespace {

// The fibres with a named end: those with id-to-name rows.
std::list<const TELinkweave*> WithNamedEnds(const std::list<const TELinkweave*>& fibers) {
  std::list<const TELinkweave*> named;
  for (const TELinkweave* f : fibers)
    if (!f->m_strSrcNeName.empty() || !f->m_strSnkNeName.empty() || !f->m_strSrcPortName.empty() ||
        !f->m_strSnkPortName.empty())
      named.push_back(f);
  return named;
}

// The id-to-name rows of the named ends of fibres just stored, fibre by
// fibre: a failure is traced and the next fibre follows.
void WriteFibersIDNames(const std::list<const TELinkweave*>& fibers) {
  for (const TELinkweave* f : WithNamedEnds(fibers)) {
    const uint32_t n = CreateFiberIDNames(*f);
    if (n != 0) FiberTrace(1, "Failed to create a id2name error = %d!", static_cast<int>(n));
  }
}

}  // namespace

uint32_t TNSDHDataMgrIF::CreateBatchTEFiber(std::list<TELinkweave*>& fibers, VUDO_util::ReliableEventSlot* slot,
                                            std::set<int>* fresh) {
  SDHDataManager* cache = SDHDataManager::Instance();
  auto place = [slot] {
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    if (slot != nullptr && proxy != nullptr) *slot = proxy->Reserve();
  };
  // From the ids drawn to their rows stored: a cache load in between would
  // reset the id sequence below them.
  IdDraws::Draw draw(cache->FiberIdDraws());
  std::list<TELinkweave*> pending;
  std::list<TELinkweave> rows;
  {
    // The duplicate check reads the cache under the fibre root read lock,
    // released once it is done.
    TNGuardRoot read(1, 0x12);
    if (read.m_iResult != 0) return static_cast<uint32_t>(read.m_iResult);
    for (TELinkweave* f : fibers) {
      TELinkweave same;
      if (cache->GetSameFiber(*f, same))
        *f = same;
      else
        pending.push_back(f);
    }
  }
  if (pending.empty()) {
    place();
    return 0;
  }
  std::list<int> ids;
  // The allocation answers the number of ids it gave, 0 when it gave none.
  if (cache->AllocateID(1, static_cast<int>(pending.size()), ids) != pending.size() || ids.size() != pending.size()) {
    FiberTrace(1, "call pSDHDataManager->AllocateID error.%d", static_cast<int>(FIBER_ERR_ID_ALLOC));
    return FIBER_ERR_ID_ALLOC;
  }
  auto id = ids.begin();
  for (TELinkweave* f : pending) {
    f->m_iFiberID = *id++;
    if (!IsValidUniqueID(f->m_strUniqueID)) {
      f->m_strUniqueID.clear();
      f->CreateUniqueID();
    }
    // The DN starts equal to the unique id, as for a single creation; the
    // topology knows the fibre's link by it.
    f->m_strDN = f->m_strUniqueID;
    rows.push_back(*f);
  }
  const uint32_t stored = TNFiberDBAccess::CreateBatchFiber(rows);
  draw.End();
  if (stored != 0) {
    FiberTrace(1, "Fail to creating the fibers! error:%d", static_cast<int>(stored));
    return stored;
  }
  if (fresh != nullptr)
    for (const TELinkweave& f : rows) fresh->insert(f.m_iFiberID);
  WriteFibersIDNames(std::list<const TELinkweave*>(pending.begin(), pending.end()));
  TNGuardRoot guard(1, 0x14);
  if (guard.m_iResult != 0) {
    FiberTrace(1, "guard.GetResult() error.%d", static_cast<int>(guard.m_iResult));
    return static_cast<uint32_t>(guard.m_iResult);
  }
  uint32_t rc = 0;
  for (const TELinkweave* f : pending) {
    const uint32_t r = cache->AddFiber(*f);
    if (r != 0) {
      FiberTrace(1, "CreateBatchTEFiber BuildFiber fail");
      rc = r;
    }
  }
  if (rc == 0) place();
  return rc;
}

namespace {

// The created event's result: queued while the event server is away is not
// a failure (the event is kept in the process's queue file and delivered once
// the server is back); any other failure takes the fibres back out of the
// database and the cache: those this store wrote (`fresh`), never a fibre
// that was there before.
unsigned int SettleCreatedEvent(const VUDO_util::ReliableEventPending& event, const std::list<TELinkweave>& fibers,
                                const std::set<int>& fresh) {
  const int rc = event.Wait();
  FiberTrace(1, "SendCreateFiberRelEvent Send reliable even. result=%d, eventID=%d", rc,
             static_cast<int>(FIBER_EVENT_CREATED));
  if (rc == 0 || rc == VUDO_util::RELIABLE_EVENT_QUEUED) return 0;
  std::list<TELinkweave> stored;
  for (const TELinkweave& f : fibers)
    if (fresh.count(f.m_iFiberID) != 0) stored.push_back(f);
  TNFiberDBAccess::DeleteBatchFibe(stored);
  FiberTrace(1, "TNSDHDataMgrIF::SendCreateFiberRelEvent failed.db error.%d", rc);
  return static_cast<unsigned int>(rc);
}

}  // namespace

unsigned int CreateBatchFiberAndRelEvent(std::list<TELinkweave*>& fibers, std::list<TELinkweave>& created,
                                         std::set<int>* fresh) {
  TNFiberAdapter::CreatedEventBody body;  // user 0, the task flag of this thread
  VUDO_util::ReliableEventSlot slot;      // given up on every early return
  std::set<int> written;
  const uint32_t rc = TNSDHDataMgrIF::CreateBatchTEFiber(fibers, &slot, &written);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::CreateBatchTEFiber failed.Error:%d", static_cast<int>(rc));
    return rc;
  }
  std::list<TELinkweave> made;
  for (const TELinkweave* f : fibers) made.push_back(*f);
  created.insert(created.end(), made.begin(), made.end());
  body.Make(made);
  const unsigned int ev = SettleCreatedEvent(TNFiberAdapter::PostCreateFiberRelEvent(body, slot), made, written);
  if (ev == 0 && fresh != nullptr) fresh->insert(written.begin(), written.end());
  return ev;
}

TESingleReturn BatchCreateFiberOnOSS(std::list<FiberCreateItem>& items, std::set<int>* fresh) {
  VUDO_util::TESimpleTimeGuard timer("BatchCreateFiberOnOSS:");
  TNAdapterGuard adapter;
  // Under the creation mutex, as every creation's NM part: the ends' look-up
  // and verification, the store with its created event and the edge points
  // see no other creation between them (a fibre verified by two creations
  // at once would be stored twice).
  const FiberCreationLock lock;
  std::list<FiberCreateItem*> stored;
  std::list<TELinkweave*> store, edgePoints;
  for (FiberCreateItem& item : items) {
    if (item.m_ullResult != 0) continue;
    SrcSnkResource res;
    if (FillFiberInfo(item, res) != 0) continue;
    store.push_back(&item.m_fiber);
    stored.push_back(&item);
    if (TNFiberAdapter::IsWDMSlot(res.m_srcBoard) && TNFiberAdapter::IsWDMSlot(res.m_snkBoard) &&
        item.m_fiber.m_llSrcNeID != item.m_fiber.m_llSnkNeID)
      edgePoints.push_back(&item.m_fiber);
  }
  if (store.empty()) return TESingleReturn();
  std::list<TELinkweave> created;
  std::set<int> written;
  const unsigned int rc = CreateBatchFiberAndRelEvent(store, created, &written);
  if (rc != 0) {
    for (FiberCreateItem* item : stored) item->m_ullResult = rc;
    return TESingleReturn(rc);
  }
  if (fresh != nullptr) fresh->insert(written.begin(), written.end());
  // The edge-point fibres as stored (ids given); a fibre taken from the
  // cache has its edge points already (a failure would delete it).
  std::list<TELinkweave> withIds, failed;
  for (const TELinkweave* f : edgePoints)
    if (written.count(f->m_iFiberID) != 0) withIds.push_back(*f);
  if (!withIds.empty()) CreateFiberEdgePoints(withIds, items, created, failed);
  // Only fibres whose created event is through take their ports in a
  // running import.
  if (ImportRunning())
    for (const TELinkweave& f : created) ScriptPortStateCache::Instance()->AddFiber(f);
  if (withIds.empty() || failed.empty()) return TESingleReturn();
  return TESingleReturn(failed.size() == withIds.size() ? FIBER_ERR_ALL_FAILED : FIBER_ERR_SOME_FAILED);
}

TESingleReturn BatchCreateFiber(std::list<FiberCreateItem>& items, std::set<int>* fresh,
                                std::set<const FiberCreateItem*>* onNe) {
  VUDO_util::TESimpleTimeGuard timer("Create Fiber:");
  for (FiberCreateItem& item : items) {
    if (item.m_ullResult != 0) continue;
    if (item.m_uiOperateOn == FIBER_OPERATE_ON_NONE) {
      FiberTraceStep("BatchCreateFiber OPERATE_ON_NE = it->operateOn! ", 2);
    } else if (item.m_uiOperateOn == FIBER_OPERATE_ON_NM_NE) {
      FiberTraceStep("BatchCreateFiber OPERATE_ON_NM_AND_NE = it->operateOn! ", 3);
      // Each item asks: the NEs are left alone while a script import runs.
      if (ImportRunning()) continue;
      const TELinkweave& f = item.m_fiber;
      const TESingleReturn ne = CreateFiberOnNE(f.GetSrcPort(), f.GetSnkPort());
      if (ne.m_ulResult != 0) {
        DeleteFiberOnNM(f, 0, false, "");
        FiberTraceStep("[rollback]BatchCreateFiber OnNE failed", static_cast<long>(ne.m_ulResult));
        item.m_ullResult = ne.m_ulResult;
        item.m_strErrText = BuildImportFailInfo(f, 3, 0);
      } else if (onNe != nullptr) {
        onNe->insert(&item);
      }
    }
  }
  return BatchCreateFiberOnOSS(items, fresh);
}

namespace {

// Whether the topology draws a link for the fibre.
bool DrawnInTopo(const TELinkweave& f) {
  return f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL && f.m_usType != ns_utilmib::FIBER_TYPE_STATIC;
}

}  // namespace

unsigned int BatchCreateFiberAndNotif(std::list<FiberCreateItem>& items, ZetoGnlTask* task, int topoValue) {
  std::set<int> fresh;                   // the fibres this creation stored
  std::set<const FiberCreateItem*> onNe;  // the items made on their NEs
  const TESingleReturn all = BatchCreateFiber(items, &fresh, &onNe);
  if (all.m_ulResult != 0)
    FiberTraceStep("BatchCreateFiberAndNotif BatchCreateFiber FAILED.", static_cast<long>(all.m_ulResult));
  std::list<TELinkweave> created, topo;
  std::list<int> ids;
  for (const FiberCreateItem& item : items) {
    if (item.m_ullResult != 0) {
      FiberTraceStep("BatchCreateFiber one error!", static_cast<long>(item.m_ullResult));
      continue;
    }
    const TELinkweave& f = item.m_fiber;
    created.push_back(f);
    ids.push_back(f.m_iFiberID);
    if (DrawnInTopo(f)) topo.push_back(f);
  }
  // Before the topology has started the links wait for its start-up
  // synchronisation (answered 0).
  const unsigned int rc = TNFiberAdapter::SendCreatedFibersToTopo(topo, topoValue);
  if (rc != 0) {
    FiberTraceStep("CALL TNFiberAdapter::SendCreateFiberToTopo failed!", rc);
    // A refusal that keeps the fibres leaves them stored, unannounced.
    if (rc == FIBER_ERR_TOPO_KEEP) return rc;
    // The undo takes each fibre from wherever it was created: a fibre made
    // on its NEs leaves them too, as the NM no longer has it (as recorded
    // when it was made: an import started or ended since changes nothing).
    // A fibre that was there before (taken from the cache) stays.
    for (FiberCreateItem& item : items) {
      if (item.m_ullResult != 0) continue;
      item.m_ullResult = rc;
      if (fresh.count(item.m_fiber.m_iFiberID) == 0) continue;
      DeleteFiber(item.m_fiber, task != nullptr, onNe.count(&item) != 0 ? FIBER_DELETE_NE_AND_NM : 1, "");
    }
    return rc;
  }
  if (!ids.empty()) {
    TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
    if (notify == nullptr) return 0xFFFFFFFF;
    notify->Notify(FIBER_NOTIFY_CREATED, ids);
  }
  if (!created.empty()) {
    TNFiberToClient::SendCreateFiberNty(created);
    SendFiberChangeEvent(created, 1);
  }
  return 0;
}
