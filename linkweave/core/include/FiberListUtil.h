#pragma once
// Small helpers on fibre lists shared by the fibre operations.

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
