#pragma once
// The fibres and the topology's physical links kept aligned: the periodic
// synchronisation sends the fibres the topology lacks (view 101) and drops
// the fibre-typed links no fibre carries; command 24 deletes links the
// topology names (fibres on the NEs and in the NM, other links through the
// modules that own them).

#include <cstdint>
#include <list>
#include <shared_mutex>
#include <string>

#include "HostInvRecords.h"

constexpr int FIBER_TOPO_VIEW = 101;

class FiberNotifyTopo {
 public:
  static FiberNotifyTopo& Instance();
  // 0 (also when another run holds the lock), 0x42008125 when a step failed,
  // 0x42008101 without the inventory interface.
  uint32_t syncTopoLink();
  // The fibres the topology does not show, as link records; 0 or the cache's
  // code.
  uint32_t getFibersNotinTopo(std::list<LinkStruct>& links);

 private:
  std::shared_timed_mutex m_lock;
};

// The fibre-typed links of view 101 that no fibre the topology should show
// carries. 0 or the REST agent's code.
uint32_t getLinksNotinFiber(std::list<LinkStruct>& links);

// The fibre's topology link id; unchanged (logged) for a fibre not cached.
void FiberIdToLinkID(int fiberID, std::string& linkID);
