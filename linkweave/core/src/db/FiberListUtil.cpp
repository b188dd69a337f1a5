#include "FiberListUtil.h"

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
  return 0;
}
