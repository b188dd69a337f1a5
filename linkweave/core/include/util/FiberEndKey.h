#pragma once
// The node a fibre end stands for in the rights model and the topology: its
// ONE when it has one (id not 0), else its NE.

#include <cstdint>
#include <set>

#include "UtilMibLinkweave.h"

namespace lwend {

constexpr long Key(long oneID, long neID) { return oneID != 0 ? oneID : neID; }
inline long SrcKey(const ns_utilmib::TELinkweave& f) { return Key(f.m_llSrcOneID, f.m_llSrcNeID); }
inline long SnkKey(const ns_utilmib::TELinkweave& f) { return Key(f.m_llSnkOneID, f.m_llSnkNeID); }

}  // namespace lwend

namespace VUDO_fiber {

// Adds the two end keys of the fibre to the set: per end its ONE id when that
// is not 0, else its NE id. Every end counts, whatever its id range.
inline void CollectFiberEndNeIDs(std::set<uint64_t>& ids, const ns_utilmib::TELinkweave& fiber) {
  ids.insert(static_cast<uint64_t>(lwend::SrcKey(fiber)));
  ids.insert(static_cast<uint64_t>(lwend::SnkKey(fiber)));
}

}  // namespace VUDO_fiber
