#include "FiberListUtil.h"

#include <utility>

#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"

namespace VUDO_fiber {

int AdjustFiberSequence(std::list<ns_utilmib::TELinkweave>& fibers, int order) {
  std::list<ns_utilmib::TELinkweave> virt, other;
  for (auto it = fibers.begin(); it != fibers.end();) {
    auto next = std::next(it);
    auto& target = it->m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL ? virt : other;
    target.splice(target.end(), fibers, it);
    it = next;
  }
  fibers.clear();
  if (order == 0) {
    fibers.splice(fibers.end(), virt);
    fibers.splice(fibers.end(), other);
  } else if (order == 1) {
    fibers.splice(fibers.end(), other);
    fibers.splice(fibers.end(), virt);
  }
  return 0;
}

}  // namespace VUDO_fiber

int RenewFiberUniqueID(ns_utilmib::TELinkweave& fiber) {
  fiber.m_strUniqueID.clear();
  fiber.CreateUniqueID();
  fiber.m_strDN = fiber.m_strUniqueID;
  return 0;
}

namespace tnfiberutil {

uint32_t ReadFiberForMessage(int id, ns_utilmib::TELinkweave& fiber) {
  ns_utilmib::TELinkweave read;
  uint32_t rc = TNFiberDBAccess::GetFiberByID(id, read);
  if (rc != 0) {
    FiberTraceStep("in tnfiberutil::FiberInfo2AsnFiber call TNFiberDBAccess::GetFiberByID failed!",
                   static_cast<long>(rc));
    return rc;
  }
  // The read leaves a fresh record as it was when the id has no row: such a
  // fibre is left out instead of being sent as a default record.
  if (id == 0 || read.m_iFiberID != id) {
    FiberTrace(1, "[tnfiberutil::FiberInfo2AsnFiber] fiber %d has no row, left out", id);
    return FIBER_ERR_NOT_CACHED;
  }
  fiber = std::move(read);
  return 0;
}

}  // namespace tnfiberutil
