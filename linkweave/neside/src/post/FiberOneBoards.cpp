#include "FiberOneBoards.h"

#include <vector>

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberLookups.h"
#include "FiberNeMaps.h"
#include "Fiber_TypeMapping.h"
#include "ModuleMgr.h"
#include "TNInvtDataLayerIF.h"
#include "UtilMibIds.h"

unsigned long NeDBaccess::GetOneShelfSlot(std::list<OneCpKey>& boards, unsigned long oneID, unsigned long neID) {
  uint64_t version = TNINVTDATALAYER_IF_VERSION;
  auto* dl = dynamic_cast<TNInvtDataLayerIF*>(
      ModuleMgr::Instance()->GetModuleInterface("tn_invtdatalayer", "TNInvtDataLayerIF", &version));
  if (dl == nullptr) {
    FiberTrace(2, "GetOneShelfSlot pDataLayerIF is NULL!");
    return 0;
  }
  // The boards come from the inventory service; an empty ONE list asks for
  // every ONE.
  std::list<uint64_t> ones;
  if (oneID != 0) ones.push_back(oneID);
  std::vector<FiberOneBoardIndex> keys;
  const uint32_t rc = NeDBaccess::GetTNCPIndexLst(ones, keys);
  FiberTrace(2, "GetOneShelfSlot one %d:ne %d oneCpKeyList size %d, iRetCode %d", static_cast<int>(oneID),
             static_cast<int>(neID), static_cast<int>(keys.size()), static_cast<int>(rc));
  for (const FiberOneBoardIndex& b : keys) {
    OneCpKey k;
    k.m_ulOneID = static_cast<unsigned long>(b.oneID);
    k.m_ulNeID = static_cast<unsigned long>(b.neID);
    k.m_iShelfID = b.shelf;
    k.m_ulBigSlotID = static_cast<unsigned long>(b.bigSlot);
    k.m_iSubSlotID = b.subSlot;
    boards.push_back(k);
  }
  return rc;
}

unsigned long NeDBaccess::GetOneShelfSlot(std::list<OneCpKey>& boards) {
  boards.clear();
  return GetOneShelfSlot(boards, 0, 0);
}

uint64_t FindOneByShelfSlot(const std::list<ns_utilmib::TNOneCPKey>& boards, uint64_t neID, int shelf,
                            uint64_t slot) {
  const unsigned long big = ns_utilmib::GetBigSlotByShelfSlot(shelf, static_cast<unsigned long>(slot));
  for (const ns_utilmib::TNOneCPKey& k : boards)
    if (k.m_ulNeID == neID && k.m_ulBigSlotID == big) return k.m_ulOneID;
  return 0;
}

uint64_t FindOneOfBoard(const std::list<FiberOneBoards>& ones, uint64_t neID, uint64_t slot) {
  for (const FiberOneBoards& one : ones)
    for (const ns_utilmib::TNOneCPKey& k : one.m_boards)
      if (k.m_ulNeID == neID && k.m_iShelfID == 0 && k.m_ulBigSlotID == slot) return one.m_oneID;
  return 0;
}

unsigned long GetPortOneInfo(const std::list<ns_utilmib::TNOneCPKey>& boards, std::map<uint64_t, int>& neTypes,
                             ns_utilmib::TNCPPortIndex& port, uint64_t neID, int shelf, uint64_t slot, int subSlot) {
  (void)subSlot;  // boards of ONEs are keyed without their sub-slot
  if (!IsTransNe(static_cast<unsigned long>(neID))) return 0;
  auto type = neTypes.find(neID);
  if (type == neTypes.end()) type = neTypes.emplace(neID, 0).first;
  const bool shelfCapable = Fiber_TypeMapping::IsSupportShelfNeType(type->second);
  if (slot >= 0x10000) {
    shelf = static_cast<int>(slot >> 16);
    slot &= 0xFFFF;
  } else if (shelfCapable && shelf < 0) {
    shelf = 0;
  }
  uint64_t one = FindOneByShelfSlot(boards, neID, shelf, slot);
  port.m_ulOneID = static_cast<unsigned long>(one);
  if (!ns_utilmib::IsIdelONeID(static_cast<unsigned long>(one))) return 0;
  // A ONE not yet resolved: its NE's manager knows the board's ONE.
  const unsigned long rc = NeDBaccess::QiGetCPOneInfo(neID, shelf, slot, one);
  if (rc != 0) {
    FiberTrace(3, "get NeDBaccess::QiGetCPOneInfo failed %d", static_cast<int>(rc));
    return rc;
  }
  port.m_ulOneID = static_cast<unsigned long>(one);
  return 0;
}
