#pragma once
// The node a fibre end stands for in the rights model and the topology: its
// ONE when it has one (id not 0), else its NE.

#include "UtilMibLinkweave.h"

namespace lwend {

constexpr long Key(long oneID, long neID) { return oneID != 0 ? oneID : neID; }
inline long SrcKey(const ns_utilmib::TELinkweave& f) { return Key(f.m_llSrcOneID, f.m_llSrcNeID); }
inline long SnkKey(const ns_utilmib::TELinkweave& f) { return Key(f.m_llSnkOneID, f.m_llSnkNeID); }

}  // namespace lwend
