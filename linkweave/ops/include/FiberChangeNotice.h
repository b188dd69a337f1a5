#pragma once
// The fibre-change event (0x1204) of created and deleted fibres: kind 1
// created, 2 deleted. This build does not post it yet; the call says so in
// the module's trace.

#include <list>

#include "FiberDebug.h"
#include "UtilMibLinkweave.h"

inline void PostFiberChangeEvent(const std::list<ns_utilmib::TELinkweave>& fibers, int kind) {
  if (!fibers.empty())
    FiberTrace(1, "[SendFiberChangeEvent] kind %d for %d fibres not supported by this build", kind,
               static_cast<int>(fibers.size()));
}
