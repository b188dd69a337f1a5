// Rights filters on fibre id lists.
#include "FiberRights.h"

#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberTextConv.h"
#include "NADSecurityMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr int kAttempts = 4;
constexpr uint64_t kLastUncheckedKey = 0x2FFFFF;

uint64_t SrcKey(const TELinkweave& f) { return static_cast<uint64_t>(lwend::SrcKey(f)); }
uint64_t SnkKey(const TELinkweave& f) { return static_cast<uint64_t>(lwend::SnkKey(f)); }

}  // namespace

void GetUserManagedNEs(std::set<uint64_t>& managed, unsigned int userID, const std::list<uint32_t>* neIDs) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    managed.clear();
    UMINV_util::NADSecurityMgr mgr(userID, neIDs);
    managed = mgr.m_setManagedNE;
    if (mgr.m_ulResult != 0)
      FiberTraceStep("fiber get userSecurityMgr failed! error %d", static_cast<long>(mgr.m_ulResult));
    VUDO_util::TETrace("fiber userSecurityMgr nesize:%d ,userID:%d", static_cast<int>(managed.size()),
                       static_cast<int>(userID));
    if (!managed.empty()) return;
  }
}

void FilterFiberByUserRight(unsigned int userID, std::vector<int>& fiberIDs) {
  if (ZetoCommonDBUtility::isAdmin(userID)) return;
  std::vector<TELinkweave> fibers;
  if (!fiberIDs.empty() && TNSDHDataMgrIF::GetFiberbyID(fiberIDs, fibers) != 0)
    VUDO_util::TETrace("Failed to get fiber by id:when get fibers in managed domain!");
  fiberIDs.clear();
  std::set<uint64_t> managed;
  GetUserManagedNEs(managed, userID);
  for (const TELinkweave& f : fibers) {
    if (IsBothInSet(managed, SrcKey(f), SnkKey(f))) {
      fiberIDs.push_back(f.m_iFiberID);
    } else {
      VUDO_util::TETrace("User: %d  has no right to access the fiber which id is : %d", static_cast<int>(userID),
                         f.m_iFiberID);
    }
  }
}

void FilterFiberIdsByDomain(unsigned int userID, const std::vector<int>& fiberIDs, AsnIntList* out) {
  if (out == nullptr) return;
  std::list<TELinkweave> fibers;
  if (!fiberIDs.empty() && TNSDHDataMgrIF::GetFiberbyID(fiberIDs, fibers) != 0)
    VUDO_util::TETrace("Failed to get fiber by id:when get fibers in managed domain!");
  std::set<uint64_t> managed;
  GetUserManagedNEs(managed, userID);
  auto passes = [&](uint64_t key) { return key <= kLastUncheckedKey || managed.count(key) != 0; };
  for (const TELinkweave& f : fibers)
    if (passes(SrcKey(f)) && passes(SnkKey(f))) *out->Append() = f.m_iFiberID;
}
