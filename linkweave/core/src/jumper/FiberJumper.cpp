// Jumpers of fibres: cache operations over the jumper index, the jumper
// table and the fibres' jumper-id lists, and the create, change and delete
// operations the jumper commands run.
#include "FiberJumper.h"

#include <algorithm>
#include <mutex>

#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "DaoTrace.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberErrors.h"
#include "FiberKeyedLock.h"
#include "FiberPipeDBAccess.h"
#include "PlinthDb.h"
#include "SDHDataManager.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "db/FiberDbCommon.h"

using ns_utilmib::TELinkweave;

namespace {

// The object hands over its own address while it is still being constructed. That is allowed as
// long as only the address is used and nothing is read through it.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_jumperCatalogue(
    dao::CataloguePathBesideModule(&g_jumperCatalogue, "sql/linkweave_jumper.xml"));

// Jumper operations on one fibre run one at a time: each reads the fibre's
// jumper list and stores a new one, and two of them on one fibre must not
// interleave (the later store would drop the other's jumpers). Operations on
// other fibres go on meanwhile, also while one waits for the database.
FiberKeyedLock<int> g_jumperFibres;

// Locks are taken per type: the jumper type guards the jumper cache and the fibre type the fibre
// records, so an operation that touches both needs both guards.
constexpr int kFiberType = 1;
constexpr int kJumperType = 2;
constexpr int kRootRead = 0x12;
constexpr int kRootWrite = 0x14;
constexpr int kObjChange = 3;

// Removes rows and cache entries of jumpers just created (rollback).
void UndoCreated(const std::list<TEJumper>& jumpers) {
  std::list<int> ids;
  for (const TEJumper& j : jumpers) ids.push_back(j.m_iJumperID);
  if (ids.empty()) return;
  if (TNJumperDBAccess::DeleteBatchJumper(ids) != 0) FiberTrace(1, "Fail to deleting the jumpers!");
  for (int id : ids) pSDHDataManager->RemoveNode(id, SDHDataManager::TYPE_JUMPER);
}

}  // namespace

uint32_t TNSDHDataMgrIF::GetJumperListByID(const std::list<int>& ids, std::list<TEJumper>& out) {
  TNGuardRoot guard(kJumperType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  // The whole list is read under one lock, so the jumpers fit together. The first id that fails
  // ends the loop, and those before it stay in `out`: for 4, 5, 6 with 5 unknown, the caller gets
  // jumper 4 and the code of 5.
  for (int id : ids) {
    TEJumper j;
    const uint32_t rc = pSDHDataManager->GetJumperbyID(id, j);
    if (rc != 0) return rc;
    out.push_back(j);
  }
  return 0;
}

uint32_t TNSDHDataMgrIF::GetJumperListByFiber(int fiberID, std::list<TEJumper>& out) {
  TNGuardRoot guard(kJumperType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  std::list<TEJumper> found;
  // Asks the cache by the fibre's id and not through the fibre record's m_lstJumperID, so it needs
  // no fibre lock. The result is moved to the end of `out`, and entries already there stay.
  pSDHDataManager->GetJumperListByID(fiberID, found);
  out.splice(out.end(), found);
  return 0;
}

// Only the id of `fiber` is used; its other fields may be out of date. `jumpers` must be the
// complete new list, because it replaces the stored one: an empty list leaves the fibre without
// jumpers.
uint32_t TNSDHDataMgrIF::SetJumperListofFiber(const TELinkweave& fiber, const std::list<TEJumper>& jumpers) {
  // The jumper guard comes before the fibre guard. Code that needs both has to keep this order, or
  // two threads could each wait for the lock the other one holds.
  TNGuard guard(kJumperType, static_cast<uint32_t>(fiber.m_iFiberID), kObjChange);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  // The record stored is the cached one with only its jumper list replaced,
  // read and stored under the fibre record's change lock: a change of the
  // fibre made since the caller read it is not undone.
  TNGuard record(kFiberType, static_cast<uint32_t>(fiber.m_iFiberID), kObjChange);
  if (record.m_iResult != 0) return static_cast<unsigned int>(record.m_iResult);
  TELinkweave cached;
  if (pSDHDataManager->GetFiberbyID(fiber.m_iFiberID, cached) != 0) return FIBER_ERR_NOT_CACHED;
  cached.m_lstJumperID.clear();
  for (const TEJumper& j : jumpers) cached.m_lstJumperID.push_back(j.m_iJumperID);
  return pSDHDataManager->UpdateFiber(cached);
}

// Writes the rows only and leaves the cache alone. The jumper ids must already be set, as
// CreateBatchTEJumper does before calling it. A single jumper goes through CreateJumper of the
// DAO, and an empty list is a success without a statement.
unsigned int CreateBatchJumper(const std::list<TEJumper>& jumpers) {
  OrigFuncTraceGuard trace(__FILE__, __LINE__, "CreateBatchJumper");
  if (jumpers.empty()) return 0;
  if (jumpers.size() == 1) return TNJumperDBAccessDAO::CreateJumper(jumpers.front());
  // Seven parallel columns: the values at one position form one row, so each pass of the loop must
  // add exactly one value to every vector.
  std::vector<dao::CDbValue> ids, fibers, ins, outs, addrs, memos, names;
  for (const TEJumper& j : jumpers) {
    ids.push_back(dao::ToDbValue(j.m_iJumperID));
    fibers.push_back(dao::ToDbValue(j.m_iFiberID));
    ins.push_back(dao::ToDbValue(static_cast<int>(j.m_ulInIndex)));
    outs.push_back(dao::ToDbValue(static_cast<int>(j.m_ulOutIndex)));
    addrs.push_back(dao::ToDbValue(j.m_strAddress));
    memos.push_back(dao::ToDbValue(j.m_strMemo));
    names.push_back(dao::ToDbValue(j.m_strName));
  }
  dao::CParamSet params;
  params.Set("m_strtable", dao::CParamValue(dao::ToDbValue(std::string(TNJumperDBAccessDAO::kTable))));
  params.Set("varveccid", dao::CParamValue::List(ids));
  params.Set("varvecfiber", dao::CParamValue::List(fibers));
  params.Set("varvecin", dao::CParamValue::List(ins));
  params.Set("varvecout", dao::CParamValue::List(outs));
  params.Set("varvecaddress", dao::CParamValue::List(addrs));
  params.Set("varvecmemo", dao::CParamValue::List(memos));
  params.Set("varvecname", dao::CParamValue::List(names));
  const char* const statement = "TNJumperDBAccessDAO::CreateBatchJumper__WrapSql";
  // The statement has no text of its own: with the switch off the rows
  // cannot be written, and that is a failure, not a silent success.
  if (!fiberdb::NamedOn()) return fiberdb::Eval(fiberdb::SwitchOffRefusal(statement), "Create Batch Jumper");
  try {
    dao::CSqlSession s(fiberdb::kInventoryDB);
    dao::CExecStatus st = s.Insert(statement, params);
    if (!st.IsOK()) {
      Plinth::GetDBErrCode(st, "Create Batch Jumper");
      return FIBER_ERR_DB;
    }
  } catch (...) {
    // An exception becomes the same code as a failed statement, so callers have one kind of
    // failure to handle and their rollback still runs.
    FiberTrace(1, "[CreateBatchJumper] catch exception");
    return FIBER_ERR_DB;
  }
  return 0;
}

uint32_t TNSDHDataMgrIF::CreateBatchTEJumper(std::list<TEJumper>& jumpers) {
  TNGuardRoot guard(kJumperType, kRootWrite);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  std::list<int> ids;
  // Here 0 means that no id was given, the reverse of the codes around it. The ids are reserved
  // before anything is written, and the loop below relies on one id for each jumper.
  if (pSDHDataManager->AllocateID(SDHDataManager::TYPE_JUMPER, static_cast<int>(jumpers.size()), ids) == 0)
    return FIBER_ERR_NO_JUMPER_ID;
  auto id = ids.begin();
  for (TEJumper& j : jumpers) j.m_iJumperID = *id++;
  // The rows are written before the cache is touched, so a database failure needs no rollback: no
  // jumper of the batch is cached yet.
  unsigned int rc = CreateBatchJumper(jumpers);
  if (rc != 0) {
    FiberTrace(1, "Fail to creating the jumpers!");
    return rc;
  }
  // A record the cache refuses fails the whole batch: an earlier refusal is
  // never hidden behind a later success.
  unsigned int failed = 0;
  for (const TEJumper& j : jumpers) {
    rc = pSDHDataManager->AddJumper(j);
    if (rc != 0) {
      FiberTrace(1, "CreateBatchTEJumper BuildJumper fail");
      if (failed == 0) failed = rc;
    }
  }
  // One refusal takes back the whole batch, including the jumpers the cache accepted. If the
  // second of three is refused, all three rows are deleted, all three ids are removed from the
  // cache and the second one's code is answered.
  if (failed != 0) UndoCreated(jumpers);
  return failed;
}

uint32_t TNSDHDataMgrIF::DeleteBatchTEJumper(std::list<int>& ids) {
  TNGuardRoot guard(kJumperType, kRootWrite);
  if (guard.m_iResult != 0) return static_cast<unsigned int>(guard.m_iResult);
  // The rows go first: if that fails, the cache still holds all the jumpers and matches the table.
  const unsigned int rc = TNJumperDBAccess::DeleteBatchJumper(ids);
  if (rc != 0) {
    FiberTrace(1, "Fail to deleting the jumpers!");
    return rc;
  }
  // Sorted because unique drops only neighbouring equals, so each id is removed from the cache
  // once. This changes the caller's list: 7, 3, 7 comes back as 3, 7.
  ids.sort();
  ids.unique();
  for (int id : ids) pSDHDataManager->RemoveNode(id, SDHDataManager::TYPE_JUMPER);
  return 0;
}

unsigned int CreateJumper(int fiberID, std::list<TEJumper>& jumpers) {
  // Held from the read of the fibre's list to the store of the new one, and taken before the cache
  // locks inside the called methods.
  FiberKeyedLock<int>::Guard serial(g_jumperFibres, {fiberID});
  TELinkweave fiber;
  unsigned int rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::GetFiberbyID failed!", static_cast<long>(rc));
    return rc;
  }
  std::list<TEJumper> present;
  rc = TNSDHDataMgrIF::GetJumperListByID(fiber.m_lstJumperID, present);
  if (rc != 0) FiberTraceStep("TNSDHDataMgrIF::GetJumperListByID failed!", static_cast<long>(rc));
  // The owner is set before the batch is created, since the row and the cache entry are both made
  // from this record.
  for (TEJumper& j : jumpers) j.m_iFiberID = fiberID;
  rc = TNSDHDataMgrIF::CreateBatchTEJumper(jumpers);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::CreateBatchTEJumper failed!", static_cast<long>(rc));
    return rc;
  }
  // By now CreateBatchTEJumper has put the new ids into `jumpers`, and SetJumperListofFiber takes
  // just those ids. Joining the lists earlier would store ids that were not yet assigned.
  present.insert(present.end(), jumpers.begin(), jumpers.end());
  rc = TNSDHDataMgrIF::SetJumperListofFiber(fiber, present);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::SetJumperListofFiber failed! %d", static_cast<int>(rc));
    // The jumpers exist but the fibre does not list them, so they are deleted again. The caller
    // gets the code of the failed store, not that of this clean-up.
    std::list<int> created;
    for (const TEJumper& j : jumpers) created.push_back(j.m_iJumperID);
    TNSDHDataMgrIF::DeleteBatchTEJumper(created);
    return rc;
  }
  return 0;
}

namespace {

// The cached fibre and its jumpers: 0, or the failing read's code (traced).
unsigned int ReadFiberJumpers(int fiberID, TELinkweave& fiber, std::list<TEJumper>& present) {
  unsigned int rc = TNSDHDataMgrIF::GetFiberbyID(fiberID, fiber);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::GetFiberbyID failed!", static_cast<long>(rc));
    return rc;
  }
  rc = TNSDHDataMgrIF::GetJumperListByID(fiber.m_lstJumperID, present);
  if (rc != 0) FiberTraceStep("TNSDHDataMgrIF::GetJumperListByID failed!", static_cast<long>(rc));
  return rc;
}

}  // namespace

unsigned int ChangeJumper(int fiberID, const TEJumper& jumper) {
  FiberKeyedLock<int>::Guard serial(g_jumperFibres, {fiberID});
  TELinkweave fiber;
  std::list<TEJumper> present;
  unsigned int rc = ReadFiberJumpers(fiberID, fiber, present);
  if (rc != 0) return rc;
  auto it = std::find_if(present.begin(), present.end(),
                         [&](const TEJumper& j) { return j.m_iJumperID == jumper.m_iJumperID; });
  // Only a jumper listed by this fibre can be changed; the id of another fibre's jumper is
  // answered as not found.
  if (it == present.end()) return FIBER_ERR_NO_SUCH_JUMPER;
  // The caller's record replaces the whole entry, so the owner is saved first and put back after.
  // A different or unset fibre id in `jumper` therefore cannot move it to another fibre.
  const int owner = it->m_iFiberID;
  *it = jumper;
  it->m_iFiberID = owner;
  // The jumper keeps its id, so this stores the same ids in the same order as were read. If
  // ModifyJumper then fails, the fibre's list is still right.
  rc = TNSDHDataMgrIF::SetJumperListofFiber(fiber, present);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::SetJumperListofFiber failed!", static_cast<long>(rc));
    return rc;
  }
  rc = TNSDHDataMgrIF::ModifyJumper(*it);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::ModifyJumper failed!", static_cast<long>(rc));
    return rc;
  }
  return 0;
}

unsigned int VUDO_fiber::DeleteJumper(int fiberID, const std::vector<int>& ids) {
  FiberKeyedLock<int>::Guard serial(g_jumperFibres, {fiberID});
  TELinkweave fiber;
  std::list<TEJumper> present;
  unsigned int rc = ReadFiberJumpers(fiberID, fiber, present);
  if (rc != 0) return rc;
  std::list<int> toDelete;
  std::list<TEJumper> removed;
  for (int id : ids) {
    auto it = std::find_if(present.begin(), present.end(), [&](const TEJumper& j) { return j.m_iJumperID == id; });
    // An id the fibre does not list is skipped without an error. This also covers duplicates: with
    // jumpers 4 and 5 present and 5, 5, 9 asked for, the first 5 is moved out, the second 5 and 9
    // are not found, and 4 remains.
    if (it == present.end()) continue;
    toDelete.push_back(id);
    // Moves the list node itself, so the full record is kept in `removed` while `present` shrinks
    // to what the fibre is to keep.
    removed.splice(removed.end(), present, it);
  }
  rc = TNSDHDataMgrIF::DeleteBatchTEJumper(toDelete);
  if (rc != 0) {
    FiberTraceStep("TNSDHDataMgrIF::DeleteBatchTEJumper failed!", static_cast<long>(rc));
    return rc;
  }
  rc = TNSDHDataMgrIF::SetJumperListofFiber(fiber, present);
  if (rc != 0) {
    FiberTrace(1, "TNSDHDataMgrIF::SetJumperListofFiber failed! %d", static_cast<int>(rc));
    TNSDHDataMgrIF::CreateBatchTEJumper(removed);
    return rc;
  }
  return 0;
}

void DeleteFiberJumpers(int fiberID) {
  std::list<TEJumper> jumpers;
  // A failed read and a fibre without jumpers end the same way, with nothing deleted. The read
  // lock is released when this call returns, before the delete asks for the write lock.
  if (TNSDHDataMgrIF::GetJumperListByFiber(fiberID, jumpers) != 0 || jumpers.empty()) return;
  std::list<int> ids;
  for (const TEJumper& j : jumpers) ids.push_back(j.m_iJumperID);
  // The fibre record's own id list is not rewritten here, and as nothing is returned a failure
  // shows only in the trace.
  const unsigned int rc = TNSDHDataMgrIF::DeleteBatchTEJumper(ids);
  if (rc != 0) VUDO_util::TETrace("TNSDHDataMgrIF::DeleteBatchTEJumper failed. %d", static_cast<int>(rc));
}

// Adds to `keys` without clearing it, so one set can collect the ends of several fibres. An end
// shared by two of them is held once.
void CollectFiberEndKeys(const TELinkweave& f, std::set<uint64_t>& keys) {
  keys.insert(static_cast<uint64_t>(lwend::SrcKey(f)));
  keys.insert(static_cast<uint64_t>(lwend::SnkKey(f)));
}
