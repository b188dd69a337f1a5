// Read operations of the fibre cache facade: fibres by port, ONE, NE, NE
// pair, unique and native id, each under the fibre root lock in read mode,
// and the lookups by NE, board and port built on them.
#include <algorithm>
#include <set>

#include "FiberDebug.h"
#include "FiberErrors.h"
#include "SatchelUtil.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTrace.h"

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

namespace {

constexpr int kFiberType = 1;
constexpr int kRootRead = 0x12;

bool EndsOn(const TELinkweave& f, const TNCPPortIndex& port) {
  const TNCPPortIndex src = f.GetSrcPort(), snk = f.GetSnkPort();
  return port == src || port == snk || port.isEqualOther(src) || port.isEqualOther(snk);
}

void SortUnique(std::list<TELinkweave>& fibers) {
  fibers.sort();
  fibers.unique();
}

// The cache's fibres of the NEs; the caller holds the root lock.
uint32_t FibresOfNEs(const std::list<uint64_t>& neIds, std::list<TELinkweave>& out) {
  out.clear();
  return pSDHDataManager->GetFiberByNE(neIds, out);
}

// `read` under the fibre root read lock; the lock's code when it is not had.
template <class Read>
uint32_t UnderRootRead(Read read) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  return read();
}

}  // namespace

uint32_t TNSDHDataMgrIF::GetVirtualFiberByPort(const TNCPPortIndex& port1, const TNCPPortIndex& port2, bool& found,
                                               int& id) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) {
    VUDO_util::TETrace("TNGuardRoot return %d,%s,%d", guard.m_iResult, __FILE__, __LINE__);
    return static_cast<uint32_t>(guard.m_iResult);
  }
  std::list<TELinkweave> all;
  const ns_satchel::EmIDCalcGuard collected(&all);
  uint32_t rc = pSDHDataManager->GetAllFiber(all, 0xFFFFFFFF);
  if (rc != 0) {
    VUDO_util::TETrace("GetAllFiber return %d,%s,%d", static_cast<int>(rc), __FILE__, __LINE__);
    return rc;
  }
  for (const TELinkweave& f : all) {
    if (f.m_usType != ns_utilmib::FIBER_TYPE_VIRTUAL) continue;
    const TNCPPortIndex src = f.GetSrcPort(), snk = f.GetSnkPort();
    if (port1 == src || port1 == snk || port2 == src || port2 == snk) {
      found = true;
      id = f.m_iFiberID;
      break;
    }
  }
  return 0;
}

uint32_t TNSDHDataMgrIF::GetFiberByPort(const std::list<TNCPPortIndex>& ports,
                                        std::map<TNCPPortIndex, std::list<TELinkweave>>& out) {
  out.clear();
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  std::list<TELinkweave> all;
  const ns_satchel::EmIDCalcGuard collected(&all);
  uint32_t rc = pSDHDataManager->GetAllFiber(all, 0xFFFFFFFF);
  if (rc != 0) return rc;
  for (const TNCPPortIndex& port : ports)
    for (const TELinkweave& f : all)
      if (EndsOn(f, port)) out[port].push_back(f);
  for (auto& kv : out) SortUnique(kv.second);
  return 0;
}

uint32_t TNSDHDataMgrIF::GetFiberByPort(const std::list<TNCPPortIndex>& ports, std::list<TELinkweave>& out) {
  out.clear();
  std::set<uint64_t> neSet;
  for (const TNCPPortIndex& p : ports) neSet.insert(static_cast<uint64_t>(p.m_ulNeID));
  const std::list<uint64_t> nes(neSet.begin(), neSet.end());
  // The NEs' fibres under the root lock, then matched on the copies.
  std::list<TELinkweave> ofNEs;
  uint32_t rc = GetFiberByNEList(nes, ofNEs);
  if (rc != 0) return rc;
  for (const TNCPPortIndex& port : ports)
    for (const TELinkweave& f : ofNEs)
      if (EndsOn(f, port)) out.push_back(f);
  SortUnique(out);
  return 0;
}

uint32_t TNSDHDataMgrIF::GetFiberIDByPort(const TNCPPortIndex& port, std::vector<int>& ids) {
  ids.clear();
  return UnderRootRead([&] { return pSDHDataManager->GetFiberIDByPort(port, ids); });
}

uint32_t TNSDHDataMgrIF::GetFiberIDByONE(uint64_t oneId, std::vector<int>& ids) {
  ids.clear();
  return UnderRootRead([&]() -> uint32_t {
    std::list<TELinkweave> all;
    const ns_satchel::EmIDCalcGuard collected(&all);
    uint32_t rc = pSDHDataManager->GetAllFiber(all, 0xFFFFFFFF);
    if (rc != 0) return rc;
    const long one = static_cast<long>(oneId);
    for (const TELinkweave& f : all)
      if (f.m_llSrcOneID == one || f.m_llSnkOneID == one) ids.push_back(f.m_iFiberID);
    return 0;
  });
}

uint32_t TNSDHDataMgrIF::GetFiberbyUniqueID(const std::set<std::string>& uniqueIds, std::list<TELinkweave>& out,
                                            std::map<std::string, uint64_t>& errors) {
  out.clear();
  errors.clear();
  return UnderRootRead([&] { return pSDHDataManager->GetFiberbyUniqueID(uniqueIds, out, errors); });
}

uint32_t TNSDHDataMgrIF::GetFiberbyNativeID(const std::set<std::string>& nativeIds, std::list<TELinkweave>& out,
                                            std::map<std::string, uint64_t>& errors) {
  out.clear();
  errors.clear();
  return UnderRootRead([&] { return pSDHDataManager->GetFiberbyNativeID(nativeIds, out, errors); });
}

uint32_t TNSDHDataMgrIF::GetFiberbyNativeID(const std::set<std::string>& nativeIds, std::list<TELinkweave>& out,
                                            std::map<std::string, TELinkweave>& byNativeId) {
  out.clear();
  byNativeId.clear();
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  std::map<std::string, uint64_t> missing;
  pSDHDataManager->GetFiberbyNativeID(nativeIds, out, missing);
  for (const TELinkweave& f : out) byNativeId.emplace(f.GetNativeID(), f);
  return 0;
}

uint32_t TNSDHDataMgrIF::GetFiberbyNativeID(const std::string& nativeId, TELinkweave& out) {
  return UnderRootRead([&] { return pSDHDataManager->GetFiberbyNativeID(nativeId, out); });
}

uint32_t TNSDHDataMgrIF::GetFiberIDByNativeID(const std::string& nativeId, unsigned int& id) {
  TNGuardRoot guard(kFiberType, kRootRead);
  if (guard.m_iResult != 0) return static_cast<uint32_t>(guard.m_iResult);
  int found = 0;
  if (pSDHDataManager->GetFiberIdByNativeID(nativeId, found) == 0) id = static_cast<unsigned int>(found);
  return 0;
}

// Appends to what the vector holds; the answer is the root lock's.
uint32_t TNSDHDataMgrIF::GetAllFiberID(std::vector<int>& ids) {
  return UnderRootRead([&]() -> uint32_t {
    std::list<TELinkweave> all;
    pSDHDataManager->GetAllFiber(all, 0xFFFFFFFF);
    ids.reserve(ids.size() + all.size());
    for (const TELinkweave& f : all) ids.push_back(f.m_iFiberID);
    return 0;
  });
}

uint32_t TNSDHDataMgrIF::GetFiberBetweenNE(uint64_t ne1, uint64_t ne2, std::list<TELinkweave>& out) {
  out.clear();
  const ns_satchel::EmIDCalcGuard collected(&out);
  return UnderRootRead([&] { return pSDHDataManager->GetFiberBetweenNE(ne1, ne2, out); });
}

uint32_t TNSDHDataMgrIF::GetFiberByNE(const std::list<uint64_t>& neIds, std::list<TELinkweave>& out) {
  out.clear();
  const ns_satchel::EmIDCalcGuard collected(&out);
  return UnderRootRead([&] { return FibresOfNEs(neIds, out); });
}

uint32_t TNSDHDataMgrIF::GetFiberByNEList(const std::list<uint64_t>& neIds, std::list<TELinkweave>& out) {
  return GetFiberByNE(neIds, out);
}

uint32_t TNSDHDataMgrIF::GetFiberPairByPort(const TNCPPortIndex& port, TELinkweave& outFiber, TELinkweave& inFiber) {
  return UnderRootRead([&] { return pSDHDataManager->GetFiberInfoByPortIndex(port, outFiber, inFiber); });
}

// ---- by NE, board and port ---------------------------------------------------------

uint32_t GetFiberByOneNE(uint64_t neId, std::list<TELinkweave>& out) {
  return TNSDHDataMgrIF::GetFiberByNEList(std::list<uint64_t>{neId}, out);
}

uint32_t GetFiberByNEs(const std::vector<int>& neIds, std::list<TELinkweave>& out) {
  std::list<uint64_t> nes;
  for (int ne : neIds) nes.push_back(static_cast<uint64_t>(static_cast<unsigned int>(ne)));
  return TNSDHDataMgrIF::GetFiberByNEList(nes, out);
}

namespace {

// Keeps the fibres of the NE one of whose ends (source first) meets `match`.
template <class Match>
uint32_t FibresOfNEWhere(uint64_t neId, std::list<TELinkweave>& out, Match match) {
  uint32_t rc = GetFiberByOneNE(neId, out);
  if (rc != 0) {
    out.clear();
    return rc;
  }
  const long ne = static_cast<long>(neId);
  out.remove_if([&](const TELinkweave& f) {
    return !((f.m_llSrcNeID == ne && match(f.m_iSrcShelfID, f.m_llSrcSlotID, f.m_iSrcSubSlotID, f.m_strSrcCliName)) ||
             (f.m_llSnkNeID == ne && match(f.m_iSnkShelfID, f.m_llSnkSlotID, f.m_iSnkSubSlotID, f.m_strSnkCliName)));
  });
  return 0;
}

void Ids(const std::list<TELinkweave>& fibers, std::vector<int>& ids) {
  ids.clear();
  for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
}

}  // namespace

uint32_t GetFiberBySlot(uint64_t neId, int shelf, long slot, std::list<TELinkweave>& out) {
  return FibresOfNEWhere(neId, out,
                         [&](int sh, long sl, int, const std::string&) { return sh == shelf && sl == slot; });
}

uint32_t GetFiberBySubSlot(uint64_t neId, int shelf, long slot, int subSlot, std::list<TELinkweave>& out) {
  return FibresOfNEWhere(neId, out, [&](int sh, long sl, int sub, const std::string&) {
    return sh == shelf && sl == slot && sub == subSlot;
  });
}

uint32_t GetFiberIDBySlot(uint64_t neId, int shelf, long slot, std::vector<int>& ids) {
  std::list<TELinkweave> fibers;
  uint32_t rc = GetFiberBySlot(neId, shelf, slot, fibers);
  Ids(fibers, ids);
  return rc;
}

uint32_t GetFiberIDByPortOfNE(uint64_t neId, int shelf, long slot, const std::string& cliName, std::vector<int>& ids) {
  std::list<TELinkweave> fibers;
  uint32_t rc = FibresOfNEWhere(neId, fibers, [&](int sh, long sl, int, const std::string& cli) {
    return sh == shelf && sl == slot && cli == cliName;
  });
  Ids(fibers, ids);
  return rc;
}

void LoadAllFiberSet(std::set<TELinkweave>& out) {
  std::list<TELinkweave> all;
  if (TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF) != 0) return;
  out.clear();
  for (TELinkweave& f : all) out.insert(std::move(f));
}
