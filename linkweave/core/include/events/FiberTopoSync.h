#pragma once
// The fibres and the topology's physical links kept aligned: the periodic
// synchronisation sends the fibres created before the module had started and
// those whose link id the topology lacks (view 101), and drops the
// fibre-typed links no fibre carries. A link carries a fibre when it has the
// fibre's link id or joins the fibre's two ends (NE, slot, port), so a link
// the topology knows under its own id stays. Command 24, which deletes the
// links the topology names, is served in ops (FiberDeleteByTopo.cpp).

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

// The links of view 101 of a fibre type (310, 312, 313, 311; never 314) that
// no cached fibre carries or whose fibre is static or virtual. 0 or the
// cache's code; a failed topology read is logged and leaves no link.
uint32_t getLinksNotinFiber(std::list<LinkStruct>& links);
// The same as link ids.
uint32_t getLinksNotinFiber(std::list<std::string>& linkIds);

// The fibre's topology link id; unchanged (logged) for a fibre not cached.
void FiberIdToLinkID(int fiberID, std::string& linkID);

namespace ns_utilmib {
class TELinkweave;
}
namespace VUDO_fiber {
// The state of a microwave link to the topology (0 clear, 7 the levels of its
// ends differ): one status of the fibre's link (mask 7, position 1). 0, the
// REST agent's code, or the topology's code for a refused link.
uint32_t SendTopoQMRStateChg(uint32_t state, const ns_utilmib::TELinkweave& link);
}  // namespace VUDO_fiber
