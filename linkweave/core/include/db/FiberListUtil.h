#pragma once
// Small helpers on fibre lists shared by the fibre operations.

#include <cstdint>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "UtilMibLinkweave.h"

namespace VUDO_fiber {
// Order 0: virtual fibres (311) first, then the others; order 1: the others
// first; each group keeps its order. Any other order empties the list. 0.
int AdjustFiberSequence(std::list<ns_utilmib::TELinkweave>& fibers, int order);
}  // namespace VUDO_fiber

// When key is not in the map: pair.second = key and the pair is appended.
template <class V>
void AppendPairIfKeyMissing(const std::map<int, V>& map, int key, std::vector<std::pair<int, int>>& out,
                            std::pair<int, int> pair) {
  if (map.count(key) != 0) return;
  pair.second = key;
  out.push_back(pair);
}

// Gives the record a new unique id from its ends. 0.
int RenewFiberUniqueID(ns_utilmib::TELinkweave& fiber);

namespace tnfiberutil {
// Reads the fibre's row and converts it into the message with `convert`
// (the record-to-message conversion, e.g. Linkweave2AsnFiber). An id without
// a row is left out: FIBER_ERR_NOT_CACHED, the message untouched and nothing
// converted. A failed read: its code, logged.
uint32_t ReadFiberForMessage(int id, ns_utilmib::TELinkweave& fiber);
template <class Msg, class Convert>
uint32_t FiberInfo2AsnFiber(int& id, Msg& msg, Convert convert) {
  ns_utilmib::TELinkweave fiber;
  uint32_t rc = ReadFiberForMessage(id, fiber);
  if (rc == 0) convert(fiber, msg);
  return rc;
}
}  // namespace tnfiberutil
