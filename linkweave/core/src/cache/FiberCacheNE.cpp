// Lookups of the fibre cache through its NE index, the same-fibre rule, the
// start-up load and the full resynchronisation.
#include <algorithm>
#include <set>

#include "FiberDebug.h"
#include "ReliableEventProxy.h"
#include "SDHDataManager.h"
#include "TNLockMgr.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {
constexpr int kFiberType = 1;
constexpr int kRootWrite = 0x14;

}  // namespace

uint32_t SDHDataManager::GetFiberIDBetweenNE(uint64_t ne1, uint64_t ne2, std::vector<int>& ids) {
  ids.clear();
  // Both NEs' id lists are copied under the NE index's read lock, then
  // sorted and intersected outside it.
  std::vector<int32_t> a, b;
  {
    std::shared_lock<std::shared_mutex> neLock(m_neLock);
    auto i1 = m_neFiberMap.find(ne1), i2 = m_neFiberMap.find(ne2);
    if (i1 != m_neFiberMap.end()) a = i1->second;
    if (i2 != m_neFiberMap.end()) b = i2->second;
  }
  if (a.empty() || b.empty()) return 0;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(ids));
  return 0;
}

uint32_t SDHDataManager::GetFiberBetweenNE(uint64_t ne1, uint64_t ne2, std::list<TELinkweave>& out) {
  std::vector<int> ids;
  GetFiberIDBetweenNE(ne1, ne2, ids);
  std::shared_lock<std::shared_mutex> lock(m_fiberLock);
  for (int id : ids)
    if (const TELinkweave* f = FindFiberLocked(id)) out.push_back(*f);
  return 0;
}

uint32_t SDHDataManager::GetFiberByNE(const std::list<uint64_t>& neIds, std::list<TELinkweave>& out) {
  // No cache lock of its own: the caller holds the fibre root lock, which
  // keeps every writer of the id index and of its records away.
  const std::set<uint64_t> nes(neIds.begin(), neIds.end());
  for (const TELinkweave* f : m_fiberVec)
    if (nes.count(static_cast<uint64_t>(f->m_llSrcNeID)) != 0 || nes.count(static_cast<uint64_t>(f->m_llSnkNeID)) != 0)
      out.push_back(*f);
  return 0;
}

bool SDHDataManager::GetSameFiber(const TELinkweave& fiber, TELinkweave& same) {
  const TNCPPortIndex src = fiber.GetSrcPort(), snk = fiber.GetSnkPort();
  const bool reversible = fiber.m_ucDirection == 1 || fiber.m_ucDirection == 3;
  // The fibres between the two end NEs, in id order: the first that matches
  // is the answer.
  std::list<TELinkweave> between;
  GetFiberBetweenNE(static_cast<uint64_t>(fiber.m_llSrcNeID), static_cast<uint64_t>(fiber.m_llSnkNeID), between);
  for (const TELinkweave& f : between) {
    if (f.m_usType != fiber.m_usType || f.m_ucDirection != fiber.m_ucDirection || f.m_iLevel != fiber.m_iLevel)
      continue;
    const TNCPPortIndex fSrc = f.GetSrcPort();
    if (fSrc == src || (reversible && fSrc == snk)) {
      same = f;
      return true;
    }
  }
  return false;
}

int SDHDataManager::Init() {
  // The process serves fibre commands while its modules start: the load holds
  // the root write lock like every reload, so creations and reads wait for a
  // full cache and no creation enters a fibre the load enters again. Like
  // every reload it first waits for the ids drawn for rows still being
  // stored, which it would otherwise hand out again.
  {
    IdDraws::Load draws(m_fiberIdDraws);
    TNGuardRoot guard(kFiberType, kRootWrite);
    if (guard.m_iResult != 0) return -1;
    if (LoadALLMBfromDB() != 0) {
      FiberTrace(1, "SDHDataManager::Init() LoadALLMBfromDB() fail");
      return -1;
    }
  }
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();
  if (proxy == nullptr) return -1;
  // The proxy's call without arguments once the cache is loaded: the end of
  // this thread's send batch (none is open here, so it answers 0; unused).
  (void)proxy->EndBatch();
  return 0;
}

void SDHDataManager::SyncFiberCache() {
  FiberTrace(1, "Start sync fiber cache...");
  {
    IdDraws::Load draws(m_fiberIdDraws);
    TNGuardRoot guard(kFiberType, kRootWrite);
    if (guard.m_iResult == 0) (void)LoadALLMBfromDB();
  }
  FiberTrace(1, "End sync fiber cache...");
}
