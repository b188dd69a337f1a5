// Changes through the fibre cache facade: creating one fibre, deleting a
// batch, storing a changed fibre, and the check of the cache against the
// fibre table. The database is written before the cache every time.
#include <algorithm>

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPipeDBAccess.h"
#include "FiberStartupFuncs.h"
#include "FiberUtil.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"

using ns_utilmib::TELinkweave;

namespace {
constexpr int kFiberType = 1;
constexpr int kJumperType = 2;
constexpr int kRootRead = 0x12;
constexpr int kRootWrite = 0x14;
constexpr int kObjChange = 3;
}  // namespace

int TNSDHDataMgrIF::CheckCacheWithDB() {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return 0;
  const int stored = TNFiberDBAccess::GetTotalFiberNum();
  if (stored < 0) return 0;
  const size_t cached = pSDHDataManager->GetFiberCount();
  if (cached != static_cast<size_t>(stored)) {
    FiberTrace(1, "The cache is different from db. Cache size: %d, db size: %d.", static_cast<int>(cached), stored);
    return 1;
  }
  return 0;
}

// The root read lock is held for the same-fibre check only, the write lock
// for the cache insert only. From the id drawn to the row stored a cache load
// waits (IdDraws), so that it never resets the id sequence below an id in
// use; the cache insert replaces a record a later load entered for the id.
uint32_t TNSDHDataMgrIF::CreateTEFiber(TELinkweave& fiber) {
  {
    TNGuardRoot guard(kFiberType, kRootRead);
    if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
    TELinkweave same;
    if (pSDHDataManager->GetSameFiber(fiber, same)) {
      fiber = same;
      return 0;
    }
  }
  const int previous = fiber.m_iFiberID;
  {
    IdDraws::Draw draw(pSDHDataManager->FiberIdDraws());
    fiber.m_iFiberID = static_cast<int>(pSDHDataManager->AllocateID(SDHDataManager::TYPE_FIBER));
    if (!IsValidUniqueID(fiber.m_strUniqueID)) {
      fiber.m_strUniqueID.clear();
      fiber.CreateUniqueID();
    }
    fiber.m_strDN = fiber.m_strUniqueID;
    const uint32_t rc = TNFiberDBAccess::CreateFiber(fiber);
    if (rc != 0) {
      VUDO_util::TETrace("Fail to creating a fiber id = %d!", fiber.m_iFiberID);
      fiber.m_iFiberID = previous;
      return rc;
    }
  }
  TNGuardRoot guard(kFiberType, kRootWrite);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  const uint32_t rc = pSDHDataManager->AddFiber(fiber);
  if (rc != 0) {
    fiber.m_iFiberID = previous;
    VUDO_util::TETrace("CreateFiber BuildFiber fail");
  }
  return rc;
}

uint32_t TNSDHDataMgrIF::DeleteBatchTEFiber(const std::list<int>& ids) {
  TNGuardRoot jumpers(kJumperType, kRootWrite);
  if (jumpers.m_iResult != 0) return static_cast<uint32_t>(jumpers.m_iResult);
  std::vector<int> cached;
  std::list<int> all;
  {
    TNGuardRoot read(kFiberType, kRootRead);
    if (read.m_iResult != 0) return static_cast<uint32_t>(read.m_iResult);
    for (int id : ids) {
      if (pSDHDataManager->FindFiber(id) != nullptr) cached.push_back(id);
      all.push_back(id);
    }
  }
  const uint32_t rc = TNFiberDBAccess::DeleteFibersAndRelations(all);
  if (rc != 0) {
    FiberTraceStep("Fail to deleting the fibers!", static_cast<long>(rc));
    return rc;
  }
  TNGuardRoot write(kFiberType, kRootWrite);
  if (write.m_iResult != 0) return static_cast<uint32_t>(write.m_iResult);
  std::sort(cached.begin(), cached.end());
  cached.erase(std::unique(cached.begin(), cached.end()), cached.end());
  for (int id : cached) pSDHDataManager->RemoveNode(id, SDHDataManager::TYPE_FIBER);
  return 0;
}

namespace {

uint32_t WriteFiberRow(const TELinkweave& fiber) {
  const uint32_t rc = TNFiberDBAccess::ModifyFiber(fiber);
  if (rc != 0) VUDO_util::TETrace("Fail to modifing a fiber: %d!", fiber.m_iFiberID);
  return rc;
}

// With the fibre's change lock held.
uint32_t ReplaceCachedFiber(const TELinkweave& fiber) {
  // The table holds no jumper list: the cached one stays with the fibre
  // (the jumper operations change it themselves).
  TELinkweave stored = fiber;
  TELinkweave cached;
  if (pSDHDataManager->GetFiberbyID(fiber.m_iFiberID, cached) == 0) stored.m_lstJumperID = cached.m_lstJumperID;
  const uint32_t rc = pSDHDataManager->UpdateFiber(stored);
  if (rc != 0) VUDO_util::TETrace("ModifyFiber ModifyFiber fail");
  return rc;
}

}  // namespace

uint32_t TNSDHDataMgrIF::ModifyFiber(const TELinkweave& fiber) {
  if (const uint32_t rc = WriteFiberRow(fiber); rc != 0) return rc;
  TNGuard guard(kFiberType, static_cast<uint32_t>(fiber.m_iFiberID), kObjChange);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return ReplaceCachedFiber(fiber);
}

uint32_t TNSDHDataMgrIF::ModifyFiberHeld(const TELinkweave& fiber) {
  if (const uint32_t rc = WriteFiberRow(fiber); rc != 0) return rc;
  return ReplaceCachedFiber(fiber);
}

// ---- the start-up timers' cache work --------------------------------------------------

int CheckCacheWithDB(bool* differ) {
  const bool d = TNSDHDataMgrIF::CheckCacheWithDB() != 0;
  if (differ != nullptr) *differ = d;
  return 0;
}

int SyncFiberCache() {
  pSDHDataManager->SyncFiberCache();
  return 0;
}
