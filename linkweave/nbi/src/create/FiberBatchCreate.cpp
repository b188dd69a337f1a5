// Creation of a prepared list of fibres: on the NEs first where they support
// it, then verified and stored in the NM in one batch, default edge points,
// the topology and the notifications, with the undo of what failed. Each
// fibre is stored once: the NM side verifies and completes the records
// (FillFiberInfo) and stores them together.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "AsnFiberCreate.h"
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

// One batch's writes to the inventory database, in one transaction on this
// thread's connection: the fibre rows, the id-to-name rows of the new fibres'
// ends (each fibre's under a savepoint: a failure of theirs is undone alone,
// traced, and the batch goes on) and what the caller adds to them (the
// topology links). Until it ends, the names' turns are held (no other writer reads those rows before
// they are committed) and so is the id draw (a cache load would not see the
// rows yet). A batch write not committed is rolled back.
namespace {

constexpr const char* kNamesSavepoint = "fiber_id2name";

class BatchWrite {
 public:
  BatchWrite() = default;
  ~BatchWrite() { End(); }
  BatchWrite(const BatchWrite&) = delete;
  BatchWrite& operator=(const BatchWrite&) = delete;

  // Takes the names' turns, then begins the transaction: every writer of the
  // names takes their turns before it writes.
  uint32_t Begin(std::unique_ptr<IdDraws::Draw> draw, const std::list<const TELinkweave*>& fibers) {
    m_draw = std::move(draw);
    m_names = std::make_unique<FibersIDNamesTurn>(fibers);
    m_session = std::make_unique<dao::CSqlSession>("InventoryDB");
    if (m_session->BeginTransaction().IsOK()) return 0;
    FiberTrace(1, "the batch's transaction could not begin");
    End();
    return FIBER_ERR_DB;
  }
  // One fibre after the other, each fibre's names under a savepoint of their
  // own: a failed write is undone by itself (a failed statement would
  // otherwise refuse the rest of the transaction), is traced, and the next
  // fibre follows.
  void WriteNames(const std::list<const TELinkweave*>& fibers) {
    if (!m_names || !m_session) return;
    for (const TELinkweave* f : fibers) {
      const uint32_t rc = WriteUnderSavepoint([this, f] { return m_names->WriteOne(*f); });
      if (rc != 0) FiberTrace(1, "Failed to create a id2name error = %d!", static_cast<int>(rc));
    }
  }
  // 0 when there was nothing to commit.
  uint32_t Commit() {
    if (!m_session) return 0;
    const bool ok = m_session->Commit().IsOK();
    if (!ok) FiberTrace(1, "the batch's transaction could not commit");
    End();
    return ok ? 0 : FIBER_ERR_DB;
  }
  void Rollback() { End(); }

 private:
  uint32_t WriteUnderSavepoint(const std::function<uint32_t()>& write) {
    if (!m_session->SetSavepoint(kNamesSavepoint).IsOK()) return FIBER_ERR_DB;
    const uint32_t rc = write();
    if (rc != 0) m_session->RollbackToSavepoint(kNamesSavepoint);
    m_session->ReleaseSavepoint(kNamesSavepoint);
    return rc;
  }
  void End() {
    m_session.reset();  // rolls back what was not committed
    m_names.reset();
    m_draw.reset();
  }
  std::unique_ptr<IdDraws::Draw> m_draw;
  std::unique_ptr<FibersIDNamesTurn> m_names;
  std::unique_ptr<dao::CSqlSession> m_session;
};

}  // namespace

namespace {

bool ImportRunning() {
  ScriptPortStateCache* imports = ScriptPortStateCache::Instance();
  return imports != nullptr && imports->IsImportRunning();
}

// The fibres of the items that were also created on their NEs: an undo
// takes them off the NEs too.
bool CreatedOnNe(const FiberCreateItem& item, bool import) {
  return item.m_uiOperateOn == FIBER_OPERATE_ON_NM_NE && !import;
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

// A batch store: the duplicate check against the cache, the ids, the rows,
// the id-to-name rows of the new fibres' ends and the cache entries. As one
// write (`oneWrite`), the fibre rows, the id-to-name rows (names of the NEs,
// boards and ports) and what `withRows` (may be empty) writes with the new
// fibres are one transaction, committed before the fibres enter the cache; a
// failure of the rows or of `withRows` leaves nothing, a failure of the names
// leaves only them out. Otherwise the rows stand by themselves and the names
// follow them. With a slot, the
// created event's place is taken as the fibres enter the cache, so that
// nobody sees them before it.
uint32_t StoreBatchTEFiber(std::list<TELinkweave*>& fibers, bool oneWrite, VUDO_util::ReliableEventSlot* slot,
                           const FibersStored& withRows = nullptr) {
  SDHDataManager* cache = SDHDataManager::Instance();
  auto place = [slot] {
    VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
    if (slot != nullptr && proxy != nullptr) *slot = proxy->Reserve();
  };
  // From the ids drawn to their rows stored: a cache load in between would
  // reset the id sequence below them.
  auto draw = std::make_unique<IdDraws::Draw>(cache->FiberIdDraws());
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
  const std::list<const TELinkweave*> news(pending.begin(), pending.end());
  BatchWrite write;
  uint32_t stored = oneWrite ? write.Begin(std::move(draw), WithNamedEnds(news)) : 0;
  if (stored == 0) {
    stored = TNFiberDBAccess::CreateBatchFiber(rows);
    if (stored != 0) FiberTrace(1, "Fail to creating the fibers! error:%d", static_cast<int>(stored));
  }
  // A failure of a fibre's names is traced; the fibres go on.
  if (stored == 0 && oneWrite) write.WriteNames(WithNamedEnds(news));
  if (stored == 0 && withRows) stored = withRows(rows);
  if (stored == 0) stored = write.Commit();
  if (draw) draw->End();
  if (stored != 0) {
    write.Rollback();
    return stored;
  }
  if (!oneWrite) WriteFibersIDNames(news);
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

}  // namespace

uint32_t TNSDHDataMgrIF::CreateBatchTEFiber(std::list<TELinkweave*>& fibers) {
  return StoreBatchTEFiber(fibers, false, nullptr);
}

namespace {

// The created event's result: queued while the event server is away is not
// a failure (the event is kept in the process's queue file and delivered once
// the server is back); any other failure takes the fibres' rows back.
unsigned int SettleCreatedEvent(const VUDO_util::ReliableEventPending& event, const std::list<TELinkweave>& stored) {
  const int rc = event.Wait();
  FiberTrace(1, "SendCreateFiberRelEvent Send reliable even. result=%d, eventID=%d", rc,
             static_cast<int>(FIBER_EVENT_CREATED));
  if (rc == 0 || rc == VUDO_util::RELIABLE_EVENT_QUEUED) return 0;
  TNFiberDBAccess::DeleteBatchFibe(stored);
  FiberTrace(1, "TNSDHDataMgrIF::SendCreateFiberRelEvent failed.db error.%d", rc);
  return static_cast<unsigned int>(rc);
}

// Under the creation mutex: the store, the rows (and what `withRows` writes
// with them) in one transaction, and the created event's place in the event
// order.
unsigned int StoreBatchAndReserveEvent(std::list<TELinkweave*>& fibers, std::list<TELinkweave>& created,
                                       VUDO_util::ReliableEventSlot& slot, const FibersStored& withRows) {
  const uint32_t rc = StoreBatchTEFiber(fibers, true, &slot, withRows);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::CreateBatchTEFiber failed.Error:%d", static_cast<int>(rc));
    slot.Release();
    return rc;
  }
  for (const TELinkweave* f : fibers) created.push_back(*f);
  return 0;
}

}  // namespace

TESingleReturn BatchCreateFiberOnOSS(std::list<FiberCreateItem>& items, const FibersStored& onStored) {
  VUDO_util::TESimpleTimeGuard timer("BatchCreateFiberOnOSS:");
  TNAdapterGuard adapter;
  std::list<FiberCreateItem*> stored;
  std::list<TELinkweave> created;
  VUDO_util::ReliableEventPending event;
  VUDO_util::ReliableEventSlot slot;
  TNFiberAdapter::CreatedEventBody eventBody;  // the task flag of this thread
  {
    // Under the creation mutex, as every creation's NM part: the ends'
    // look-up and verification, the duplicate check, the id allocation, the
    // store and the created event's place in the event order see no other
    // creation between them.
    const FiberCreationLock lock;
    std::list<TELinkweave*> store;
    std::list<TELinkweave> edgePoints;
    for (FiberCreateItem& item : items) {
      if (item.m_ullResult != 0) continue;
      SrcSnkResource res;
      if (FillFiberInfo(item, res) != 0) continue;
      store.push_back(&item.m_fiber);
      stored.push_back(&item);
      if (TNFiberAdapter::IsWDMSlot(res.m_srcBoard) && TNFiberAdapter::IsWDMSlot(res.m_snkBoard) &&
          item.m_fiber.m_llSrcNeID != item.m_fiber.m_llSnkNeID)
        edgePoints.push_back(item.m_fiber);
    }
    if (store.empty()) return TESingleReturn();
    // Default edge points follow only an event that is through: with them
    // the event is posted in its place and settled here, under the mutex.
    unsigned int rc = StoreBatchAndReserveEvent(store, created, slot, edgePoints.empty() ? onStored : nullptr);
    if (rc == 0 && !edgePoints.empty()) {
      eventBody.Make(created);
      event = TNFiberAdapter::PostCreateFiberRelEvent(eventBody, slot);
      rc = SettleCreatedEvent(event, created);
    }
    if (rc != 0) {
      for (FiberCreateItem* item : stored) item->m_ullResult = rc;
      return TESingleReturn(rc);
    }
    if (!edgePoints.empty()) {
      // The edge-point list was made before the ids were given: take the
      // stored records.
      std::list<TELinkweave> withIds;
      for (const TELinkweave& e : edgePoints)
        for (const FiberCreateItem* item : stored)
          if (item->m_fiber.GetSrcPort() == e.GetSrcPort() && item->m_fiber.GetSnkPort() == e.GetSnkPort())
            withIds.push_back(item->m_fiber);
      std::list<TELinkweave> failed;
      CreateFiberEdgePoints(withIds, items, created, failed);
      if (ImportRunning())
        for (const TELinkweave& f : created) ScriptPortStateCache::Instance()->AddFiber(f);
      if (withIds.empty() || failed.empty()) return TESingleReturn();
      return TESingleReturn(failed.size() == withIds.size() ? FIBER_ERR_ALL_FAILED : FIBER_ERR_SOME_FAILED);
    }
  }
  // After the mutex, while other creations store: the created event in its
  // place, and the server's answer. A refused event takes the rows back.
  // Nothing else announces these fibres before it is known.
  eventBody.Make(created);
  event = TNFiberAdapter::PostCreateFiberRelEvent(eventBody, slot);
  const unsigned int rc = SettleCreatedEvent(event, created);
  if (rc != 0) {
    for (FiberCreateItem* item : stored) item->m_ullResult = rc;
    return TESingleReturn(rc);
  }
  // Only fibres whose created event is through take their ports in a
  // running import.
  if (ImportRunning())
    for (const TELinkweave& f : created) ScriptPortStateCache::Instance()->AddFiber(f);
  return TESingleReturn();
}

TESingleReturn BatchCreateFiber(std::list<FiberCreateItem>& items, const FibersStored& onStored) {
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
      }
    }
  }
  return BatchCreateFiberOnOSS(items, onStored);
}

namespace {

// Whether the topology draws a link for the fibre.
bool DrawnInTopo(const TELinkweave& f) {
  return f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL && f.m_usType != ns_utilmib::FIBER_TYPE_STATIC;
}

}  // namespace

unsigned int BatchCreateFiberAndNotif(std::list<FiberCreateItem>& items, ZetoGnlTask* task, int topoValue) {
  // The topology links are written with the fibre rows, in their
  // transaction: a refusal leaves neither. Before the topology has started
  // nothing is written or kept with the rows: the fibres that stay wait for
  // the start-up synchronisation once they are cached (below), so that a
  // rollback leaves none waiting and the synchronisation never misses one
  // not cached yet. Fibres with default edge points are stored by
  // themselves and told to the topology below.
  bool toldTopo = false;
  unsigned int topoCode = 0;
  std::set<int> toldIds;
  const TESingleReturn all = BatchCreateFiber(items, [&](const std::list<TELinkweave>& stored) -> unsigned int {
    if (stored.empty()) return 0;
    std::list<TELinkweave> drawn;
    for (const TELinkweave& f : stored)
      if (DrawnInTopo(f)) drawn.push_back(f);
    topoCode = TNFiberAdapter::SendStoredFibersToTopo(drawn, topoValue, toldTopo);
    if (!toldTopo) return 0;
    for (const TELinkweave& f : stored) toldIds.insert(f.m_iFiberID);
    return topoCode == FIBER_ERR_TOPO_KEEP ? 0 : topoCode;
  });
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
  // The clients' notice of the fibres that stay, from their records as
  // stored; it goes out once nothing takes them back.
  asnfiber::AsnCreateFiberNty notice;
  const bool haveNotice = !created.empty() && TNFiberToClient::MakeCreateFiberNty(created, notice, true);
  if (toldTopo) {
    // Stored fibres whose created event was refused afterwards lose their
    // links; where the topology refused them, the NEs lose the fibres made
    // on them, as the rows went with the transaction.
    const bool import = ImportRunning();
    std::list<TELinkweave> gone;
    for (const FiberCreateItem& item : items) {
      if (item.m_ullResult == 0 || toldIds.count(item.m_fiber.m_iFiberID) == 0) continue;
      gone.push_back(item.m_fiber);
      if (topoCode != 0 && topoCode != FIBER_ERR_TOPO_KEEP && CreatedOnNe(item, import))
        DeleteFiberOnNE(item.m_fiber.GetSrcPort(), item.m_fiber.GetSnkPort());
    }
    if (topoCode == 0 || topoCode == FIBER_ERR_TOPO_KEEP) TNFiberAdapter::SendDeleteFiberToTopo(gone);
    if (topoCode != 0) {
      // A refusal that keeps the fibres leaves them stored, unannounced.
      FiberTraceStep("CALL TNFiberAdapter::SendCreateFiberToTopo failed!", topoCode);
      return topoCode;
    }
  }
  if (!toldTopo) topoCode = TNFiberAdapter::SendCreatedFibersToTopo(topo, topoValue);
  if (!toldTopo && topoCode != 0) {
    FiberTraceStep("CALL TNFiberAdapter::SendCreateFiberToTopo failed!", topoCode);
    // A refusal that keeps the fibres leaves them stored, unannounced.
    if (topoCode == FIBER_ERR_TOPO_KEEP) return topoCode;
    // The undo takes each fibre from wherever it was created.
    const bool import = ImportRunning();
    for (FiberCreateItem& item : items) {
      if (item.m_ullResult != 0) continue;
      item.m_ullResult = topoCode;
      DeleteFiber(item.m_fiber, task != nullptr, CreatedOnNe(item, import) ? FIBER_DELETE_NE_AND_NM : 1, "");
    }
    return topoCode;
  }
  // The fibres that stay are announced.
  if (!ids.empty()) {
    TENetNotifyMgr* notify = TENetNotifyMgr::Instance();
    if (notify == nullptr) return 0xFFFFFFFF;
    notify->Notify(FIBER_NOTIFY_CREATED, ids);
  }
  if (!created.empty()) {
    if (haveNotice) TNFiberToClient::SendMadeCreateFiberNty(notice);
    SendFiberChangeEvent(created, 1);
  }
  return topoCode;
}
